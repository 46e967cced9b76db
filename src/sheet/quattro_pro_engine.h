#pragma once
// The QuattroPro for Windows writer: the cells of the spreadsheet frame as a
// .wb1 notebook, all pages in one sheet one below the other. A document
// whose cells would not fit the sheet is refused before anything is written.

#include "sheet/spreadsheet_engine.h"

namespace lumetra::sheet {

class TgtQuattroProEngine : public TgtCustomSpreadSheetEngine {
  public:
    // The last row and column (0-based) a .wb1 notebook page holds: the row
    // field is 16 bits, the column field 8.
    static constexpr int kLastRow = 65535;
    static constexpr int kLastColumn = 255;

    TgtQuattroProEngine();
    ~TgtQuattroProEngine() override;

    std::string SetupDialogClass() const override { return "TgtQuattroProEngineDlg"; }
    // The inherited index below 16, otherwise 0 (the notebook's palette has
    // 16 places).
    int ColorIndex(TColor color) override;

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
    // The cell records, in the order the cells were rendered.
    std::string cells_;
};

}  // namespace lumetra::sheet
