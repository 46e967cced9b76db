#pragma once
// The Excel writer: the cells of the spreadsheet frame as an Excel 5.0/95
// workbook (a BIFF5 "Book" stream in an OLE compound file), one worksheet
// for all pages or a new one every PagesPerWorksheet pages; a page that
// would cross the last row a worksheet holds starts a new worksheet.
// TgtExExcelEngine adds drawing objects, pictures and the sheet background
// picture; TgtExcelEngine is the writer the application uses.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sheet/spreadsheet_engine.h"

namespace lumetra::sheet {

struct TgtExcelPreferences : TgtSpreadSheetPreferences {
    int PagesPerWorksheet = 0;  // 0: all pages in one worksheet
    bool PrintGridLines = false;
    bool PageMargins = false;
    bool MetafileAsImage = false;
};

enum class TgtCellBorderStyle : std::uint8_t {
    cbsNone,
    cbsThin,
    cbsMedium,
    cbsDashed,
    cbsDotted,
    cbsThick,
    cbsDouble,
    cbsHair,
};

struct TgtCellBorder {
    bool Enabled = false;
    TgtCellBorderStyle Style = TgtCellBorderStyle::cbsNone;
    TColor Color = 0;
};

class TgtCustomExcelEngine : public TgtCustomSpreadSheetEngine {
  public:
    // sheetName comes in as "Sheet" + sheetNo; a name already taken falls
    // back to it.
    using TgtNeedSheetNameEvent =
        std::function<void(TgtCustomExcelEngine& sender, std::u16string& sheetName, int sheetNo)>;

    TgtCustomExcelEngine();
    ~TgtCustomExcelEngine() override;

    TgtExcelPreferences& ExcelPreferences() {
        return static_cast<TgtExcelPreferences&>(Preferences());
    }
    const TgtExcelPreferences& ExcelPreferences() const {
        return static_cast<const TgtExcelPreferences&>(Preferences());
    }

    TgtCellBorder CellBorder;
    TgtNeedSheetNameEvent OnNeedSheetName;

    bool SupportsImageFormat(engine::TgtOutputImageFormat format, std::string& message) override;
    std::string SetupDialogClass() const override { return "TgtExcelEngineDlg"; }

    // The worksheets of the last document, in order.
    const std::vector<std::u16string>& SheetNames() const { return sheetNames_; }

  protected:
    void BeginDocument() override;
    void EndPage() override;
    void EndDocument() override;
    void RenderText(const engine::TgtTextItem& item) override;

  private:
    std::vector<std::u16string> sheetNames_;
};

class TgtExExcelEngine : public TgtCustomExcelEngine {
  public:
    TgtExExcelEngine();
    ~TgtExExcelEngine() override;
};

class TgtExcelEngine : public TgtExExcelEngine {
  public:
    TgtExcelEngine() = default;
};

}  // namespace lumetra::sheet
