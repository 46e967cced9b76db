/*
 * Writes a BIFF5 workbook. RenderText turns each text item into a NUMBER or LABEL record in the
 * current page's buffer and remembers where its row fields sit. At each page end, FlushPage shifts
 * those rows by RowOffset and moves the page into the current worksheet's cells. FinishWorksheet
 * wraps the cells in a worksheet substream appended to sheets_. EndDocument then builds the
 * globals, whose fonts, XFs and palette come from what rendering registered and whose BOUNDSHEET
 * offsets depend on the finished sheets' sizes, puts them in front of the sheets, and writes the
 * whole Book stream into a compound file.
 */
#include "sheet/excel_engine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "platform/codepage.h"
#include "sheet/detail/biff.h"
#include "sheet/detail/compound_file.h"

namespace lumetra::sheet {

using detail::BiffBody;
using detail::BiffRecord;

namespace {

// Number formats of the built-in BIFF list, by cell kind.
std::uint16_t NumberFormatOf(int kind) {
    // Any other kind, text included, gets format 0.
    switch (kind) {
        case ckInteger:
            return 1;  // 0
        case ckReal:
            return 2;  // 0.00
        case ckCurrency:
            return 5;  // currency
        case ckTime:
            return 19;  // h:mm:ss AM/PM
        case ckDate:
            return 15;  // d-mmm-yy
        case ckDateTime:
            return 22;  // m/d/yy h:mm
        default:
            return 0;  // General
    }
}

std::u16string_view TrimWide(std::u16string_view s) {
    while (!s.empty() && s.front() <= u' ') s.remove_prefix(1);
    while (!s.empty() && s.back() <= u' ') s.remove_suffix(1);
    return s;
}

// "123-" and "1,234.5-" as accountants write negatives: the minus moves to
// the front.
std::u16string MoveTrailingMinus(std::u16string text) {
    // The minus moves only when every other character is a digit, comma, minus or dot and there is
    // at least one digit. "-" alone is too short, and "12a-" is returned unchanged.
    if (text.size() < 2 || text.back() != u'-') return text;
    bool digits = false;
    for (char16_t c : text) {
        if (c == u',' || c == u'-' || c == u'.') continue;
        if (c < u'0' || c > u'9') return text;
        digits = true;
    }
    if (!digits) return text;
    text.pop_back();
    text.insert(text.begin(), u'-');
    return text;
}

// The character set a font needs for text in a Windows code page. Readers
// of BIFF5 decode a cell's bytes by its font's character set (the CODEPAGE
// record is not enough for them), so the fonts name the set of the code
// page every text is written in; a symbol font keeps its own.
std::uint8_t CharsetFor(int codePage, int fontCharset) {
    constexpr int kSymbolCharset = 2;
    if (fontCharset == kSymbolCharset) return kSymbolCharset;
    return static_cast<std::uint8_t>(platform::CharsetOfCodePage(codePage));
}

// Negative values become 0 and values above 65535 become 65535.
std::uint16_t Clamp16(long long v) {
    return static_cast<std::uint16_t>(std::clamp<long long>(v, 0, 0xFFFF));
}

void Append(std::vector<std::uint8_t>& out, BiffRecord number, const BiffBody& body) {
    detail::WriteRecord(out, number, body);
}

}  // namespace

TgtCustomExcelEngine::TgtCustomExcelEngine()
    : TgtCustomSpreadSheetEngine(std::make_unique<TgtExcelPreferences>()) {
    SetFileExtension("xls");
    SetFileDescription("Microsoft Excel Workbook");
    ItemsToRender = {engine::TgtItemsToRenderKind::irText, engine::TgtItemsToRenderKind::irImage};
    ImageSettings().SetOutputImageFormat(engine::TgtOutputImageFormat::ifMetafile);
}

TgtCustomExcelEngine::~TgtCustomExcelEngine() = default;

bool TgtCustomExcelEngine::SupportsImageFormat(engine::TgtOutputImageFormat format,
                                               std::string& message) {
    if (format == engine::TgtOutputImageFormat::ifBMP ||
        format == engine::TgtOutputImageFormat::ifMetafile) {
        return true;
    }
    message = "The Excel Engine supports only  BMP and Metafile image formats";
    return false;
}

void TgtCustomExcelEngine::CheckColumn(int column) {
    if (column > kExcelLastColumn) {
        throw ESheetLimitError("Column " + std::to_string(column + 1) +
                               " is beyond the last column of an Excel 5.0/95 worksheet (" +
                               std::to_string(kExcelLastColumn + 1) + ")");
    }
}

// ---------------------------------------------------------------------------
// Document

void TgtCustomExcelEngine::BeginDocument() {
    // The base runs before OpenOutput; every buffer is then cleared, so an engine used again
    // starts a new book empty.
    TgtCustomSpreadSheetEngine::BeginDocument();
    OpenOutput();
    sheets_.clear();
    sheetCells_.clear();
    page_ = PageRecords{};
    finished_.clear();
    usedNames_.clear();
    sheetNames_.clear();
    pagesInSheet_ = 0;
}

void TgtCustomExcelEngine::WritePageRecord(BiffRecord number, const BiffBody& body,
                                           std::initializer_list<std::size_t> rowFields) {
    // A row field's position in page_.bytes is the body offset plus the 4 bytes WriteRecord puts
    // in front: with 100 bytes buffered, the field at 0 is at 104. The page-relative row is
    // checked against the limit here, lastRow is kept for EndPage, and the position is kept for
    // FlushPage.
    const std::size_t at = page_.bytes.size() + 4;
    const std::span<const std::uint8_t> b = body.View();
    for (std::size_t field : rowFields) {
        const int row = b[field] | b[field + 1] << 8;
        if (row > kExcelLastRow) {
            throw ESheetLimitError("Page " + std::to_string(CurrentPage()) + " needs " +
                                   std::to_string(row + 1) +
                                   " rows, more than an Excel 5.0/95 worksheet holds (" +
                                   std::to_string(kExcelLastRow + 1) + ")");
        }
        page_.lastRow = std::max(page_.lastRow, row);
        page_.rowFields.push_back(at + field);
    }
    detail::WriteRecord(page_.bytes, number, body);
}

// No row check or shift: the rows are taken as worksheet rows.
void TgtCustomExcelEngine::WriteSheetRecord(BiffRecord number, const BiffBody& body) {
    detail::WriteRecord(sheetCells_, number, body);
}

// Indexes written to records start at 8. A registered colour in slot 0 to 55 gives its slot plus
// 8, so slot 3 gives 11. Otherwise the nearest of the first 56 registered colours is chosen by
// squared RGB distance; with none registered, the result is 8.
std::uint8_t TgtCustomExcelEngine::PaletteIndex(TColor color) {
    constexpr int kSlots = 56;
    const int index = ColorIndex(color);
    if (index >= 0 && index < kSlots) return static_cast<std::uint8_t>(index + 8);
    // A BIFF5 palette has 56 slots; indexes beyond name system colours.
    const platform::Rgb want = platform::ColorToRgb(color);
    const std::vector<TColor>& colors = Colors();
    int best = 0;
    long bestDistance = std::numeric_limits<long>::max();
    for (int i = 0; i < std::min<int>(kSlots, static_cast<int>(colors.size())); ++i) {
        const platform::Rgb c = platform::ColorToRgb(colors[static_cast<std::size_t>(i)]);
        const long dr = long{c.r} - want.r, dg = long{c.g} - want.g, db = long{c.b} - want.b;
        const long d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return static_cast<std::uint8_t>(best + 8);
}

void TgtCustomExcelEngine::RenderText(const engine::TgtTextItem& item) {
    // Only the first line becomes the cell; after trimming and moving a trailing minus, empty text
    // writes nothing.
    if (item.Lines.empty()) return;
    const std::u16string expanded = ExpandVariables(item.Lines.front(), true);
    const std::u16string text = MoveTrailingMinus(std::u16string(TrimWide(expanded)));
    if (text.empty()) return;

    const auto* cell = dynamic_cast<const TgtFmTextItem*>(&item);
    const auto* placed = dynamic_cast<const TgtSheetTextItem*>(&item);
    int kind = ckText;
    std::uint8_t horzAlign = kAlignGeneral;
    bool wordWrap = SpreadSheetPreferences().WordWrap;
    // A TgtSheetTextItem brings its own kind, alignment and wrapping; other items are classified
    // from their text, with general alignment and the wrap preference.
    if (placed != nullptr) {
        kind = placed->CellKind;
        horzAlign = placed->HorzAlign;
        wordWrap = placed->WordWrap;
    } else {
        kind = ClassifyCellText(text);
    }
    // Items outside the cell layout (a paragraph's lines) get the cell
    // their position falls into.
    const int row = cell != nullptr ? cell->Row : static_cast<int>(std::lround(item.Y / RowUnit()));
    const int column =
        cell != nullptr ? cell->Column : static_cast<int>(std::lround(item.X / ColumnUnit()));
    CheckColumn(column);

    // Font references skip indexes 0 to 4. XF indexes skip the 15 style XFs and the default cell
    // XF 15, so cell attribute 0 is XF 16, matching the order EndDocument writes.
    const int fontRef = FontIndex(item.Font) + 5;
    const int numberFormat = NumberFormatOf(kind);
    const TBrush* brush = item.Brush.Style == engine::TBrushStyle::bsClear ? nullptr : &item.Brush;
    const int xf = CellAttribIndex(fontRef, horzAlign, wordWrap, brush, numberFormat) + 16;

    // Negative positions are pinned to row or column 0.
    const auto r = Clamp16(std::max(row, 0));
    const auto c = Clamp16(std::max(column, 0));
    const auto x = Clamp16(xf);
    if (kind == ckInteger || kind == ckReal || kind == ckCurrency) {
        std::u16string number = text;
        // An accountant's "(12.5)" is read as -12.5.
        if (number.size() >= 2 && number.front() == u'(' && number.back() == u')') {
            number = u"-" + number.substr(1, number.size() - 2);
        }
        std::string ascii;
        // The locale's decimal separator becomes '.', and other characters are narrowed as they
        // are. A leading '+' is skipped because from_chars rejects it. Empty text, a partial parse
        // or any leftover character throws Error.
        for (char16_t ch : NormaliseNumberText(number)) {
            ascii += ch == NumberLocale.DecimalSeparator ? '.' : static_cast<char>(ch);
        }
        double value = 0;
        const char* first = ascii.data();
        if (!ascii.empty() && ascii.front() == '+') ++first;
        const auto [end, ec] = std::from_chars(first, ascii.data() + ascii.size(), value);
        if (ec != std::errc() || end != ascii.data() + ascii.size() || first == end) {
            throw Error("'" + platform::Utf16ToUtf8(text) +
                        "' is not a valid floating point value");
        }
        // The row field of NUMBER and LABEL sits at offset 0 of the body.
        WritePageRecord(BiffRecord::Number, detail::NumberBody(r, c, x, value), {0});
    } else {
        WritePageRecord(BiffRecord::Label, detail::LabelBody(r, c, x, ToAnsi(text)), {0});
    }
}

void TgtCustomExcelEngine::FlushPage() {
    const int first = RowOffset();
    for (std::size_t at : page_.rowFields) {
        // Each registered row field is rewritten in place as a 16-bit little-endian value plus the
        // page's offset: row 3 with offset 60 becomes 63.
        const int row = (page_.bytes[at] | page_.bytes[at + 1] << 8) + first;
        page_.bytes[at] = static_cast<std::uint8_t>(row);
        page_.bytes[at + 1] = static_cast<std::uint8_t>(row >> 8);
    }
    sheetCells_.insert(sheetCells_.end(), page_.bytes.begin(), page_.bytes.end());
    page_ = PageRecords{};
}

void TgtCustomExcelEngine::EndPage() {
    // A page whose rows would cross the worksheet's last row starts a new
    // worksheet (at row 0), as PagesPerWorksheet would.
    if (pagesInSheet_ > 0 && page_.lastRow >= 0 &&
        static_cast<long long>(RowOffset()) + page_.lastRow > kExcelLastRow) {
        FinishWorksheet();
    }
    FlushPage();
    TgtCustomSpreadSheetEngine::EndPage();
    ++pagesInSheet_;
    // A PagesPerWorksheet of 0 or less puts no cap on the pages per sheet.
    const int perSheet = ExcelPreferences().PagesPerWorksheet;
    if (perSheet > 0 && pagesInSheet_ >= perSheet) FinishWorksheet();
}

std::u16string TgtCustomExcelEngine::SheetName(int sheetNo) {
    // The callback may replace "Sheet<n>"; an empty or already used name falls back to it.
    const std::u16string fallback = platform::Utf8ToUtf16("Sheet" + std::to_string(sheetNo));
    std::u16string name = fallback;
    if (OnNeedSheetName) OnNeedSheetName(*this, name, sheetNo);
    if (name.empty() || usedNames_.contains(name)) name = fallback;
    return name;
}

void TgtCustomExcelEngine::FinishWorksheet() {
    // Each sheet's substream is appended to sheets_, and its number counts the finished sheets
    // from 1.
    const int sheetNo = static_cast<int>(finished_.size()) + 1;
    std::vector<std::uint8_t>& out = sheets_;

    // BOF: a worksheet.
    Append(out, BiffRecord::Bof, detail::BofBody(0x0000, detail::kBofWorksheet));
    // COLINFO: the widths callers set, in 1/256 of a character.
    for (const ColumnWidth& w : ColumnWidths()) {
        // A column past the limit throws; negative columns are skipped. Widths are written in
        // 1/256 units: 8.43 gives 2158.
        CheckColumn(w.Column);
        if (w.Column < 0) continue;
        Append(out, BiffRecord::ColInfo,
               detail::ColInfoBody(static_cast<std::uint16_t>(w.Column),
                                   Clamp16(std::llround(w.Width * 256))));
    }
    // DIMENSIONS: fixed; readers scan the cells themselves.
    BiffBody dimensions;
    dimensions.U16(0).U16(1).U16(0).U16(1).U16(0);
    Append(out, BiffRecord::Dimensions, dimensions);
    // WINDOW2: the first sheet only, so it alone is selected.
    if (sheetNo == 1) {
        BiffBody window2;
        window2.U16(0x02B6).U16(0).U16(0).U32(0);
        Append(out, BiffRecord::Window2, window2);
    }
    // LEFTMARGIN, RIGHTMARGIN, TOPMARGIN, BOTTOMMARGIN in inches.
    if (ExcelPreferences().PageMargins) {
        const double ppi = PixelsPerInch();
        const engine::TgtPageSettings& p = Page();
        const std::pair<BiffRecord, double> margins[] = {
            {BiffRecord::LeftMargin, p.LeftMarginPx()},
            {BiffRecord::RightMargin, p.RightMarginPx()},
            {BiffRecord::TopMargin, p.TopMarginPx()},
            {BiffRecord::BottomMargin, p.BottomMarginPx()},
        };
        for (const auto& [record, px] : margins) {
            BiffBody b;
            b.Double(px / ppi);
            Append(out, record, b);
        }
    }
    // PRINTGRIDLINES.
    if (ExcelPreferences().PrintGridLines) {
        BiffBody b;
        b.U16(0x0001);
        Append(out, BiffRecord::PrintGridLines, b);
    }
    // The hook runs before the cells, so sheet-level objects come first in the substream.
    WorksheetHook();
    // The cells and drawing objects of the sheet's pages, in order.
    out.insert(out.end(), sheetCells_.begin(), sheetCells_.end());
    sheetCells_.clear();
    // EOF.
    Append(out, BiffRecord::Eof, BiffBody());

    std::u16string name = SheetName(sheetNo);
    // out.size() is the sheet's end in sheets_ before the globals are put in front; the BOUNDSHEET
    // pass adds the globals' size to it.
    finished_.push_back({ToAnsi(name), out.size()});
    usedNames_.insert(name);
    sheetNames_.push_back(std::move(name));
    // The next sheet's pages start again at row 0.
    SetRowOffset(0);
    pagesInSheet_ = 0;
}

void TgtCustomExcelEngine::EndDocument() {
    // The rows of a page not ended (a document closed without its page
    // end) still belong to the last worksheet.
    if (!page_.bytes.empty()) FlushPage();
    // A sheet is finished when pages or cells are pending, or when none exists yet, so the
    // workbook always holds at least one worksheet.
    if (pagesInSheet_ > 0 || !sheetCells_.empty() || finished_.empty()) FinishWorksheet();

    std::vector<std::uint8_t> g;
    // BOF: the workbook globals.
    Append(g, BiffRecord::Bof, detail::BofBody(detail::kBiff5Version, detail::kBofWorkbookGlobals));
    // CODEPAGE: the code page of every text in the book.
    BiffBody codePage;
    codePage.U16(static_cast<std::uint16_t>(UsedCodePage()));
    Append(g, BiffRecord::CodePage, codePage);
    // WINDOW1.
    BiffBody window1;
    window1.U16(0x0000).U16(0x0069).U16(0x339F).U16(0x1B5D).U16(0x0038).U16(0).U16(0).U16(1).U16(
        0x0258);
    Append(g, BiffRecord::Window1, window1);

    // FONT: the default font four times (index 4 is never used), then the
    // fonts of the cells.
    const TFont defaultFont;
    PaletteIndex(defaultFont.Color);
    auto fontRecord = [&](const TFont& f) {
        detail::BiffFont bf;
        // Points become twips: size 10 gives 200.
        bf.HeightTwips = f.Size * 20;
        bf.Bold = f.Style.Has(platform::FontStyle::Bold);
        bf.Italic = f.Style.Has(platform::FontStyle::Italic);
        bf.Underline = f.Style.Has(platform::FontStyle::Underline);
        bf.StrikeOut = f.Style.Has(platform::FontStyle::StrikeOut);
        bf.ColorIndex = PaletteIndex(f.Color);
        bf.Charset = CharsetFor(UsedCodePage(), f.Charset);
        bf.Name = ToAnsi(platform::Utf8ToUtf16(f.Name));
        Append(g, BiffRecord::Font, detail::FontBody(bf));
    };
    for (int i = 0; i < 4; ++i) fontRecord(defaultFont);
    for (const FontEntry& f : Fonts()) fontRecord(f.Font);

    // XF: fifteen style XFs, the default cell XF 15, one per cell format.
    for (int i = 0; i < 15; ++i) Append(g, BiffRecord::Xf, detail::StyleXfBody());
    auto cellXf = [&](int fontRef, int numberFormat, std::uint8_t horzAlign, bool wordWrap,
                      const TBrush* brush) {
        detail::CellXf xf;
        xf.FontRef = Clamp16(fontRef);
        xf.NumberFormat = Clamp16(numberFormat);
        xf.Alignment = detail::XfAlignment(horzAlign, wordWrap);
        if (brush != nullptr) {
            const int colors = (PaletteIndex(platform::clWhite) << 7) + PaletteIndex(brush->Color);
            xf.FillColors = static_cast<std::uint16_t>(0x2000 | (colors & 0xFF));
            xf.FillPattern = detail::FillPattern(brush->Style);
        }
        if (CellBorder.Enabled) {
            xf.Border = true;
            xf.BorderStyle = static_cast<std::uint8_t>(CellBorder.Style);
            xf.BorderColor = PaletteIndex(CellBorder.Color);
        }
        Append(g, BiffRecord::Xf, detail::CellXfBody(xf));
    };
    {
        TBrush background;
        background.Color = BackgroundColor;
        const bool plain =
            platform::ColorToRgb(BackgroundColor) == platform::ColorToRgb(platform::clWindow);
        cellXf(0, 0, kAlignGeneral, SpreadSheetPreferences().WordWrap,
               plain ? nullptr : &background);
    }
    for (const TgtCellAttrib& a : CellAttribs()) {
        cellXf(a.FontRef, a.NumberFormat, a.HorzAlign, a.WordWrap, a.Brush ? &*a.Brush : nullptr);
    }
    // STYLE: the built-in Normal style for XF 0.
    BiffBody style;
    style.U8(0x00).U8(0x80).U8(0x00).U8(0xFF);
    Append(g, BiffRecord::Style, style);
    // PALETTE: the colours the indexes above name (at most the 56 slots).
    {
        const std::vector<TColor>& colors = Colors();
        // Only the first 56 colours fit the palette; PaletteIndex never names a colour beyond
        // them.
        const std::size_t n = std::min<std::size_t>(colors.size(), 56);
        BiffBody palette;
        palette.U16(static_cast<std::uint16_t>(n));
        for (std::size_t i = 0; i < n; ++i) {
            const platform::Rgb c = platform::ColorToRgb(colors[i]);
            palette.U8(c.r).U8(c.g).U8(c.b).U8(0);
        }
        Append(g, BiffRecord::Palette, palette);
    }
    // BOUNDSHEET per worksheet: the offset of its BOF in the Book stream,
    // known once the size of the globals is (every BOUNDSHEET and the EOF).
    std::uint64_t globalsSize = g.size() + 4;
    for (const FinishedSheet& s : finished_) {
        globalsSize += 4 + 7 + std::min<std::size_t>(s.name.size(), 255);
    }
    std::uint64_t start = 0;
    for (const FinishedSheet& s : finished_) {
        const std::uint64_t offset = globalsSize + start;
        // BOUNDSHEET offsets are 32-bit, so a larger book throws ESheetLimitError.
        if (offset > std::numeric_limits<std::uint32_t>::max()) {
            throw ESheetLimitError("The workbook is larger than an Excel 5.0/95 file holds (4 GB)");
        }
        Append(g, BiffRecord::BoundSheet,
               detail::BoundSheetBody(static_cast<std::uint32_t>(offset), s.name));
        start = s.end;
    }
    // EOF.
    Append(g, BiffRecord::Eof, BiffBody());

    // The Book stream: globals, then the worksheets.
    sheets_.insert(sheets_.begin(), g.begin(), g.end());
    // Once the compound file is written and committed, the buffers and registries are released
    // before the base ends the document.
    detail::WriteCompoundFile(sheets_, Output());
    CommitOutput();
    sheets_ = {};
    sheetCells_ = {};
    finished_.clear();
    usedNames_.clear();
    ReleaseRegistries();
    TgtCustomSpreadSheetEngine::EndDocument();
}

}  // namespace lumetra::sheet
