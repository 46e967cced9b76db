#pragma once
// The Lotus 1-2-3 writer: the cells of the spreadsheet frame as a .wk1
// worksheet, all pages in one sheet one below the other. A document whose
// cells would not fit the sheet is refused before anything is written.

#include "sheet/spreadsheet_engine.h"

namespace lumetra::sheet {

class TgtLotusEngine : public TgtCustomSpreadSheetEngine {
  public:
    // The last row and column (0-based) of a .wk1 file that every
    // spreadsheet reader reads: the row field is 16 bits and gnumeric reads
    // all of it, but LibreOffice Calc stops reading at the first cell past
    // row 32768 (and loses every record after it); readers refuse a column
    // past 255.
    static constexpr int kLastRow = 32767;
    static constexpr int kLastColumn = 255;

    TgtLotusEngine();
    ~TgtLotusEngine() override;

    std::string SetupDialogClass() const override { return "TgtLotusEngineDlg"; }
    // Characters beyond code page 850 go in as LMBCS groups, which gnumeric
    // reads and LibreOffice Calc does not.
    std::string MisreadNote() const override;

  protected:
    void BeginDocument() override;
    void EndDocument() override;
    void RenderText(const engine::TgtTextItem& item) override;

  private:
    // The cell records, in the order the cells were rendered.
    std::string cells_;
};

}  // namespace lumetra::sheet
