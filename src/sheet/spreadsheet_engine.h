#pragma once
// TgtCustomSpreadSheetEngine: the base of the spreadsheet writers (Excel,
// Lotus, QuattroPro). It turns the positioned text runs of a page into
// cells: every run gets a row and a column computed from its position, in
// units taken from the letter "a" of Arial 10 pt, and keeps the registries
// of fonts, colours and cell formats the writers turn into records.
//
// Contract
// - Sheet mode is on: the text runs of a page sit in the page's text list,
//   and ArrangeTextItems replaces each by a TgtFmTextItem with its Row and
//   Column (relative to the page) before the writer's RenderText sees it.
//   Items placed with CellTextOut (TgtSheetTextItem) keep their cell.
// - A writer writes one cell per item at (Row + RowOffset(), Column);
//   EndPage moves RowOffset below the page's last row.
// - Text goes into the files as bytes of one code page (CodePage, Windows
//   code page number; with kAutomaticCodePage the first page to be
//   rendered chooses it from the text of every page queued by then, which
//   is the whole document unless ProcessAfterEachPage is set). Characters
//   the code page cannot hold are written as "?" and counted
//   (UnencodableCharacters), so the caller can tell the user.
// - The registries exist from BeginDocument until the writer releases them
//   in its EndDocument (ReleaseRegistries).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/document_engine.h"
#include "engine/output_file.h"
#include "platform/error.h"

namespace lumetra::sheet {

using engine::TBrush;
using engine::TColor;
using engine::TFont;

// A document whose cells a format cannot hold (rows or columns beyond its
// last one). what() names the limit; raised before anything is written.
class ESheetLimitError : public Error {
  public:
    using Error::Error;
};

struct TgtSpreadSheetPreferences : engine::TgtPreferences {
    // Recognise numbers, currency and times in cell text.
    bool AutoFormatCells = false;
    // Treat right-justified runs as anchored at their right edge.
    bool ApplyAlignment = false;
    // An extra pass that separates runs sharing a cell.
    bool MultiPass = false;
    // Copied into cells placed with CellTextOut and into the cell formats.
    bool WordWrap = false;
    // Map colours onto the fixed 56-colour palette instead of collecting them.
    bool UseDefaultPalette = false;
};

struct TgtSheetFormatting {
    // -1: spacing taken from the positions; otherwise the number of empty
    // columns (rows) left between used ones.
    int ColumnSpacing = -1;  // -1..256
    int RowSpacing = -1;     // -1..65536
    float ScaleX = 1.0F;
    float ScaleY = 1.0F;
};

// The kinds of cell text (ClassifyCellText) and the two date kinds a caller
// may choose with CellTextOut.
enum TgtCellKind : std::uint8_t {
    ckText = 0,
    ckInteger = 1,
    ckReal = 2,
    ckCurrency = 3,
    ckTime = 4,
    ckDate = 5,
    ckDateTime = 6,
};

// Horizontal-alignment codes of cells: 0 left, 1 right, 2 centre, 4 general.
inline constexpr std::uint8_t kAlignGeneral = 4;

// A text run with its cell, relative to the page.
class TgtFmTextItem : public engine::TgtTextItem {
  public:
    int Row = 0;
    int Column = 0;
};

// A run placed directly in a cell by CellTextOut.
class TgtSheetTextItem : public TgtFmTextItem {
  public:
    std::uint8_t HorzAlign = kAlignGeneral;
    std::uint8_t CellKind = ckText;
    bool WordWrap = false;
};

// One distinct cell format.
struct TgtCellAttrib {
    int FontRef = 0;
    int NumberFormat = 0;
    std::uint8_t HorzAlign = kAlignGeneral;
    std::optional<TBrush> Brush;  // none: no fill
    bool WordWrap = false;
};

// A cell text whose kind says number but which is none (possible only with
// AutoFormatCells or a kind chosen for CellTextOut).
class EConvertError : public Error {
  public:
    using Error::Error;
};

// The separators and currency string number recognition uses. FromSystem
// reads the user's locale (LC_NUMERIC, LC_MONETARY, LC_TIME); tests set
// their own.
struct TgtNumberLocale {
    char16_t DecimalSeparator = u'.';
    char16_t ThousandSeparator = u',';
    char16_t DateSeparator = u'/';
    char16_t TimeSeparator = u':';
    std::u16string CurrencyString = u"$";
    static TgtNumberLocale FromSystem();
};

class TgtCustomSpreadSheetEngine : public engine::TgtCustomDocumentEngine {
  public:
    // preferences: a descendant's own (nullptr: TgtSpreadSheetPreferences).
    explicit TgtCustomSpreadSheetEngine(
        std::unique_ptr<TgtSpreadSheetPreferences> preferences = nullptr);
    ~TgtCustomSpreadSheetEngine() override;

    TgtSpreadSheetPreferences& SpreadSheetPreferences() {
        return static_cast<TgtSpreadSheetPreferences&>(Preferences());
    }
    const TgtSpreadSheetPreferences& SpreadSheetPreferences() const {
        return static_cast<const TgtSpreadSheetPreferences&>(Preferences());
    }

    TgtSheetFormatting Formatting;
    TgtNumberLocale NumberLocale = TgtNumberLocale::FromSystem();
    // The Windows code page cell text is written in (1250..1258, 874, and
    // the double-byte 932, 936, 949, 950).
    int CodePage = 1252;
    // As CodePage: chosen per document from its text
    // (ChooseCodePageWithDoubleByte), so Windows-1252 when that holds every
    // character, and a double-byte code page only for CJK text.
    static constexpr int kAutomaticCodePage = 0;
    // The code page of the last document (CodePage, or the one chosen).
    int UsedCodePage() const { return usedCodePage_; }

    // The 56 colours of the fixed palette, in index order.
    static const std::array<TColor, 56>& DefaultPalette();

    // Records a column width in characters for the writer; ignored while idle.
    void SetColumnWidth(int column, double width);
    // The colour's index in the colour registry (appended when new); with
    // UseDefaultPalette its index in the palette (appended when absent).
    virtual int ColorIndex(TColor color);
    // Queues a run directly in a cell with the current font and brush; the
    // first form takes WordWrap from the preferences.
    virtual void CellTextOut(int row, int column, std::uint8_t cellKind, std::uint8_t horzAlign,
                             std::u16string_view text);
    virtual void CellTextOut(int row, int column, bool wordWrap, std::uint8_t cellKind,
                             std::uint8_t horzAlign, std::u16string_view text);

    // Layout units of the document (pixels), valid from BeginDocument.
    double ColumnUnit() const { return columnUnit_; }
    double RowUnit() const { return rowUnit_; }
    double LineHeight() const { return lineHeight_; }
    // Rows used by the pages already rendered, and the highest row of the
    // current page (-1: none yet).
    int RowOffset() const { return rowOffset_; }
    int MaxRow() const { return maxRow_; }

    // Characters of the last document the code page could not hold (each
    // written as "?"), and the first of them.
    std::size_t UnencodableCharacters() const { return unencodable_; }
    char32_t FirstUnencodable() const { return firstUnencodable_; }
    // Characters of the last document the file holds but one of the
    // spreadsheet readers in common use shows wrongly (a format that names
    // no code page, read in different ones), and the first of them.
    // MisreadNote says which reader shows them right and how the other one
    // reads the text, e.g. "right in gnumeric only; LibreOffice Calc reads
    // .wk1 text as code page 850"; empty for a format all readers agree on.
    std::size_t MisreadCharacters() const { return misread_; }
    char32_t FirstMisread() const { return firstMisread_; }
    virtual std::string MisreadNote() const { return ""; }

    // Kind of a cell text (TgtCellKind): 0 unless AutoFormatCells.
    int ClassifyCellText(std::u16string_view text) const;
    // The text trimmed, keeping a leading sign, the digits, "E"/"e" (a "+"
    // added after one not followed by a sign) and the decimal separator.
    std::u16string NormaliseNumberText(std::u16string_view text) const;
    // NormaliseNumberText(text) as a number; EConvertError when it is none.
    double NumberValue(std::u16string_view text) const;

  protected:
    void BeginDocument() override;
    void BeginPage() override;
    void EndPage() override;
    void EndDocument() override;
    void ArrangeTextItems(engine::TgtTextItemList& items) override;

    // ---- registries, for the writers
    struct FontEntry {
        std::string Key;
        TFont Font;
    };
    struct ColumnWidth {
        int Column = 0;
        double Width = 0;  // characters
    };
    int FontIndex(const TFont& font);
    int CellAttribIndex(int fontRef, std::uint8_t horzAlign, bool wordWrap, const TBrush* brush,
                        int numberFormat);
    const std::vector<FontEntry>& Fonts() const { return fonts_; }
    // The colour registry (without UseDefaultPalette), or the palette grown
    // by the colours appended to it.
    const std::vector<TColor>& Colors() const { return colors_; }
    const std::vector<TgtCellAttrib>& CellAttribs() const { return cellAttribs_; }
    const std::vector<ColumnWidth>& ColumnWidths() const { return columnWidths_; }
    void ReleaseRegistries();

    void SetRowOffset(int rows) { rowOffset_ = rows; }
    void SetMaxRow(int row) { maxRow_ = row; }

    // The document's output, opened by a writer's BeginDocument: the user's
    // stream with OutputToUserStream, else the engine's file, which appears
    // only when CommitOutput is reached (a failed document leaves none).
    void OpenOutput();
    engine::OutputSink& Output() { return *sink_; }
    void CommitOutput();
    // The absolute cell of a run: its Row and Column from the cell layout,
    // or, for a run that did not go through it (a text box's line), the
    // cell its position falls in. The cell is noted for the limit checks.
    struct Cell {
        int Row = 0;
        int Column = 0;
    };
    Cell CellOf(const engine::TgtTextItem& item);
    // The column a cell of the current page takes in `row`: `column`, or,
    // when a cell of this page already holds it, the first free column to
    // its right. Every cell a writer writes goes through here, so no cell
    // is written twice, whatever the layout gave.
    int ClaimCell(int row, int column);

    // Text in UsedCodePage(); characters it cannot hold become "?" and are
    // counted. At most maxBytes, cut before a whole character.
    std::string ToAnsi(std::u16string_view text, std::size_t maxBytes = std::string::npos);
    // Counts a character a writer's own encoding could not hold.
    void NoteUnencodable(char32_t character);
    // Counts a character written that a common reader shows wrongly.
    void NoteMisread(char32_t character);
    // The code page kAutomaticCodePage stands for, from the characters
    // beyond ASCII of the whole document (each as often as it occurs):
    // platform::ChooseCodePageWithDoubleByte's answer unless a writer knows
    // better.
    virtual int ChooseCodePageFor(std::u16string_view beyondAscii) const;
    // The row of the last cell a page used (absolute), for the writers' limit
    // checks: -1 while no cell was written.
    int LastUsedRow() const { return lastUsedRow_; }
    int LastUsedColumn() const { return lastUsedColumn_; }
    // Records a cell a writer writes at (row, column), absolute.
    void NoteCell(int row, int column);
    // Throws ESheetLimitError naming the format (e.g. "a Lotus 1-2-3
    // worksheet") when a noted cell lies beyond lastRow or lastColumn
    // (0-based) or before the first row or column. Writers call it before
    // they write anything.
    void CheckSheetLimits(const std::string& sheetName, int lastRow, int lastColumn) const;

  private:
    int ChooseDocumentCodePage() const;

    std::unique_ptr<engine::TgtOutputFile> output_;
    engine::OutputSink* sink_ = nullptr;

    double columnUnit_ = 0;
    double rowUnit_ = 0;
    double lineHeight_ = 0;
    int rowOffset_ = 0;
    int maxRow_ = -1;
    int usedCodePage_ = 1252;
    std::size_t unencodable_ = 0;
    char32_t firstUnencodable_ = 0;
    std::size_t misread_ = 0;
    char32_t firstMisread_ = 0;
    int lastUsedRow_ = -1;
    int lastUsedColumn_ = -1;
    bool cellBeforeSheet_ = false;
    bool paletteMode_ = false;
    bool codePageChosen_ = false;
    bool colorsReady_ = false;
    // Cells of the current page already written (row << 32 | column).
    std::unordered_set<std::uint64_t> claimedCells_;

    std::vector<FontEntry> fonts_;
    std::vector<TColor> colors_;
    std::vector<std::string> colorKeys_;
    std::vector<TgtCellAttrib> cellAttribs_;
    std::vector<std::string> cellAttribKeys_;
    std::vector<ColumnWidth> columnWidths_;
    // Key -> index beside the registries, for lookups in long documents.
    std::unordered_map<std::string, int> fontLookup_;
    std::unordered_map<std::string, int> colorLookup_;
    std::unordered_map<TColor, int> paletteLookup_;
    std::unordered_map<std::string, std::vector<int>> cellAttribLookup_;

    void PrepareColors();
};

}  // namespace lumetra::sheet
