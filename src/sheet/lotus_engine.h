#pragma once
// The Lotus 1-2-3 writer: the cells of the spreadsheet frame as a .wk1
// worksheet, all pages in one sheet one below the other. A document whose
// cells would not fit the sheet is refused before anything is written.

#include "sheet/spreadsheet_engine.h"

namespace lumetra::sheet {

class TgtLotusEngine : public TgtCustomSpreadSheetEngine {
  public:
    TgtLotusEngine();
    ~TgtLotusEngine() override;

    std::string SetupDialogClass() const override { return "TgtLotusEngineDlg"; }

  protected:
    void BeginDocument() override;
    void EndDocument() override;
    void RenderText(const engine::TgtTextItem& item) override;
};

}  // namespace lumetra::sheet
