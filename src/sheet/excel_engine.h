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
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/output_file.h"
#include "sheet/spreadsheet_engine.h"

namespace lumetra::sheet {

namespace detail {
enum class BiffRecord : std::uint16_t;
class BiffBody;
}  // namespace detail

// The last row and column index a BIFF5 worksheet holds (16384 rows, 256
// columns); readers refuse or drop cells beyond them.
inline constexpr int kExcelLastRow = 16383;
inline constexpr int kExcelLastColumn = 255;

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

// Contract
// - BeginDocument opens the output (the atomic output file, or UserStream
//   with OutputToUserStream); nothing reaches it before EndDocument, which
//   writes the whole compound file at once.
// - Records of a page are kept apart until the page ends, with their rows
//   relative to the page; EndPage places them below the earlier pages of
//   the worksheet, or at the top of a new worksheet when they would cross
//   kExcelLastRow. A page taller than a worksheet, or a cell or object
//   beyond kExcelLastColumn, throws ESheetLimitError while rendering.
// - A numeric cell text the locale cannot convert throws lumetra::Error
//   (only with AutoFormatCells).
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

    // Called while a worksheet is finished, after its PRINTGRIDLINES and
    // before its cell records (nothing here).
    virtual void WorksheetHook() {}

    // A record of the current page. rowFields are the offsets in the body
    // of 16-bit rows relative to the page; EndPage adds the page's first
    // row of the worksheet to them. Throws ESheetLimitError for a row
    // beyond kExcelLastRow.
    void WritePageRecord(detail::BiffRecord number, const detail::BiffBody& body,
                         std::initializer_list<std::size_t> rowFields = {});
    // A record of the worksheet being filled, rows as they are.
    void WriteSheetRecord(detail::BiffRecord number, const detail::BiffBody& body);
    // The colour index a record names for a colour: ColorIndex + 8, the
    // palette's slots; a colour beyond the 56 slots gets the nearest one.
    std::uint8_t PaletteIndex(TColor color);
    // Throws ESheetLimitError for a column beyond kExcelLastColumn.
    static void CheckColumn(int column);

  private:
    struct PageRecords {
        std::vector<std::uint8_t> bytes;
        std::vector<std::size_t> rowFields;  // offsets into bytes
        int lastRow = -1;
    };
    struct FinishedSheet {
        std::string name;       // in the code page
        std::uint64_t end = 0;  // of its EOF in the worksheets stream
    };

    void FinishWorksheet();
    void FlushPage();
    std::u16string SheetName(int sheetNo);

    std::vector<std::uint8_t> sheets_;      // finished worksheets, BOF to EOF
    std::vector<std::uint8_t> sheetCells_;  // cell records of the worksheet being filled
    PageRecords page_;
    std::vector<FinishedSheet> finished_;
    std::unordered_set<std::u16string> usedNames_;
    int pagesInSheet_ = 0;
    std::vector<std::u16string> sheetNames_;
};

class TgtExExcelEngine : public TgtCustomExcelEngine {
  public:
    TgtExExcelEngine();
    ~TgtExExcelEngine() override;

    bool SupportsImageFormat(engine::TgtOutputImageFormat format, std::string& message) override;
    void ProcessMetafile(std::span<const std::uint8_t> emf, double x, double y) override;

    // Pictures written by RenderImage over the engine's lifetime.
    int PictureCounter() const { return pictureCounter_; }

  protected:
    void BeginDocument() override;
    void EndDocument() override;
    void BeginPage() override;
    void RenderText(const engine::TgtTextItem& item) override;
    void RenderImage(engine::TgtImageItem& item) override;
    void RenderTextBox(const engine::TgtTextBoxItem& item) override;
    void RenderLine(const engine::TPen& pen, double x1, double y1, double x2, double y2) override;
    void RenderRectangle(const engine::TPen& pen, const TBrush* brush, double x1, double y1,
                         double x2, double y2) override;
    void RenderRoundRect(const engine::TPen& pen, const TBrush* brush, double x1, double y1,
                         double x2, double y2, double x3, double y3) override;
    void RenderEllipse(const engine::TPen& pen, const TBrush* brush, double x1, double y1,
                       double x2, double y2) override;
    void RenderPolygon(std::span<const engine::TgtPoint> points, const TBrush* brush,
                       const engine::TPen& pen, bool isPolygon) override;
    void RenderShapeBitmap(const gdi::Bitmap& bitmap, double x, double y) override;
    void WorksheetHook() override;

  public:
    // An object's place in cells: column and 1/1024 of its width, row and
    // 1/256 of its height, for the top-left and bottom-right corners; rows
    // relative to the page.
    struct Anchor {
        int colL = 0, dxL = 0, rwT = 0, dyT = 0, colR = 0, dxR = 0, rwB = 0, dyB = 0;
        friend bool operator==(const Anchor&, const Anchor&) = default;
    };
    // The anchor of a rectangle in page pixels (raises the page's MaxRow
    // to the bottom row).
    Anchor AnchorOf(double left, double top, double right, double bottom);

  private:
    enum class PictureData : std::uint8_t { Metafile = 2, Bitmap = 9 };
    double ColumnPixels(int column) const;
    double RowPixels(int row) const;
    detail::BiffBody ObjCommon(std::size_t size, std::uint16_t type, const Anchor& anchor);
    void WriteObject(const detail::BiffBody& body, bool onPage);
    void WritePicture(const Anchor& anchor, PictureData format, std::span<const std::uint8_t> data,
                      bool background);
    static std::vector<std::uint8_t> BitmapData(const gdi::Bitmap& bitmap, bool alpha);
    static std::vector<std::uint8_t> MetafileData(const engine::TgtMetafile& metafile);

    int pictureCounter_ = 0;
    std::vector<int> rowHeights_;
    int lastRowSeen_ = -1;
    int pendingHeight_ = 0;
};

class TgtExcelEngine : public TgtExExcelEngine {
  public:
    TgtExcelEngine() = default;
};

}  // namespace lumetra::sheet
