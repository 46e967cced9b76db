#pragma once
// The QuattroPro for Windows writer: the cells of the spreadsheet frame as a
// .wb1 notebook, all pages in one sheet one below the other. A document
// whose cells would not fit the sheet is refused before anything is written.

#include "sheet/spreadsheet_engine.h"

namespace lumetra::sheet {

class TgtQuattroProEngine : public TgtCustomSpreadSheetEngine {
  public:
    // The last row and column (0-based) of a .wb1 notebook page that every
    // spreadsheet reader reads: the row field is 16 bits and gnumeric reads
    // all of it, but LibreOffice Calc stops reading at the first cell past
    // row 32768; the column field is 8 bits.
    static constexpr int kLastRow = 32767;
    static constexpr int kLastColumn = 255;

    TgtQuattroProEngine();
    ~TgtQuattroProEngine() override;

    std::string SetupDialogClass() const override { return "TgtQuattroProEngineDlg"; }
    // The notebook's palette has 16 places, and LibreOffice Calc shows place
    // 3 as black whatever the palette holds there. So black takes place 3
    // and no other colour does: the colours registered take places 0, 1, 2,
    // 4, ... 15 in order, and a colour registered after those takes place 0.
    int ColorIndex(TColor color) override;
    static constexpr int kBlackPlace = 3;

    // The code pages the readers take a .wb1 file's text in: LibreOffice
    // Calc 437, gnumeric ISO 8859-1. A document is written in one of them.
    static constexpr int kCodePageCalc = 437;
    static constexpr int kCodePageGnumeric = 28591;
    std::string MisreadNote() const override;

  protected:
    int ChooseCodePageFor(std::u16string_view beyondAscii) const override;
    void BeginDocument() override;
    void EndDocument() override;
    void RenderText(const engine::TgtTextItem& item) override;

  private:
    static bool IsBlack(TColor color);
    // The palette place of the colour registry's entry.
    static int PlaceOfEntry(int entry);

    // The cell records, in the order the cells were rendered.
    std::string cells_;
};

}  // namespace lumetra::sheet
