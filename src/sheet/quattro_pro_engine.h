#pragma once
// The QuattroPro for Windows writer: the cells of the spreadsheet frame as a
// .wb1 notebook, all pages in one sheet one below the other. A document
// whose cells would not fit the sheet is refused before anything is written.

#include "sheet/spreadsheet_engine.h"

namespace lumetra::sheet {

class TgtQuattroProEngine : public TgtCustomSpreadSheetEngine {
  public:
    TgtQuattroProEngine();
    ~TgtQuattroProEngine() override;

    std::string SetupDialogClass() const override { return "TgtQuattroProEngineDlg"; }
    // The inherited index below 16, otherwise 0 (the notebook's palette has
    // 16 places).
    int ColorIndex(TColor color) override;

  protected:
    void BeginDocument() override;
    void EndDocument() override;
    void RenderText(const engine::TgtTextItem& item) override;
};

}  // namespace lumetra::sheet
