// The spreadsheet frame: layout units, the page rows, the cell layout of a
// page's text runs, and the registries of fonts, colours and cell formats.

#include "sheet/spreadsheet_engine.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/codepage.h"

namespace lumetra::sheet {

namespace {

using platform::ColorToRgb;
using platform::ColorToText;

TColor RgbValue(TColor color) {
    const platform::Rgb rgb = ColorToRgb(color);
    return TColor{rgb.r} | (TColor{rgb.g} << 8) | (TColor{rgb.b} << 16);
}

bool IsBlankText(std::u16string_view s) {
    return std::all_of(s.begin(), s.end(), [](char16_t c) { return c <= u' '; });
}

// A run of the page while it is laid out.
struct Run {
    engine::TgtTextItem* item = nullptr;
    bool fixed = false;  // placed by CellTextOut: keeps its cell
    bool blank = true;   // no text after trimming: gets no cell
    double width = 0;    // extent of the first line in the run's font
    double height = 0;
    int row = -1;
    int column = -1;
    double X() const { return item->X; }
    double Y() const { return item->Y; }
    double Right() const { return item->X + width; }
    double Middle() const { return item->Y + height / 2; }
};

std::u16string_view FirstLine(const engine::TgtTextItem& item) {
    return item.Lines.empty() ? std::u16string_view() : std::u16string_view(item.Lines.front());
}

// One run's span contains the other's left edge, right edge or centre, or
// the other way round.
bool Overlap(const Run& a, const Run& b) {
    const auto contains = [](const Run& s, double x) { return s.X() <= x && x <= s.Right(); };
    return contains(a, b.X()) || contains(a, b.Right()) || contains(a, (b.X() + b.Right()) / 2) ||
           contains(b, a.X()) || contains(b, a.Right()) || contains(b, (a.X() + a.Right()) / 2);
}

}  // namespace

TgtCustomSpreadSheetEngine::TgtCustomSpreadSheetEngine(
    std::unique_ptr<TgtSpreadSheetPreferences> preferences)
    : engine::TgtCustomDocumentEngine(preferences ? std::move(preferences)
                                                  : std::make_unique<TgtSpreadSheetPreferences>()) {
    SetSheetMode(true);
}

TgtCustomSpreadSheetEngine::~TgtCustomSpreadSheetEngine() = default;

const std::array<TColor, 56>& TgtCustomSpreadSheetEngine::DefaultPalette() {
    static const std::array<TColor, 56> palette = {
        0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00,
        0x000080, 0x008000, 0x800000, 0x008080, 0x800080, 0x808000, 0xC0C0C0, 0x808080,
        0xFF9999, 0x663399, 0xCCFFFF, 0xFFFFCC, 0x660066, 0x8080FF, 0xCC6600, 0xFFCCCC,
        0x800000, 0xFF00FF, 0x00FFFF, 0xFFFF00, 0x800080, 0x000080, 0x808000, 0xFF0000,
        0xFFCC00, 0xFFFFCC, 0xCCFFCC, 0x99FFFF, 0xFFCC99, 0xCC99FF, 0xFF99CC, 0xE3E3E3,
        0xFF6633, 0xCCCC33, 0x00CC99, 0x00CCFF, 0x0099FF, 0x0066FF, 0x996666, 0x969696,
        0x663300, 0x669933, 0x003300, 0x003333, 0x003399, 0x663399, 0x993333, 0x333333,
    };
    return palette;
}

// ---------------------------------------------------------------------------
// Document and pages

void TgtCustomSpreadSheetEngine::BeginDocument() {
    engine::TgtCustomDocumentEngine::BeginDocument();
    // The layout units come from the letter "a" of Arial 10 pt, as the
    // platform's font system measures it.
    TFont arial;
    arial.Name = "Arial";
    arial.Size = 10;
    arial.Style = {};
    const gdi::Size a = TextExtent(u"a", arial);
    columnUnit_ = a.cx * 8.43 * Formatting.ScaleX;
    rowUnit_ = a.cy * Formatting.ScaleY;
    lineHeight_ = a.cy;
    columnWidths_.clear();
    rowOffset_ = 0;
    maxRow_ = -1;
    unencodable_ = 0;
    firstUnencodable_ = 0;
    misread_ = 0;
    firstMisread_ = 0;
    lastUsedRow_ = -1;
    lastUsedColumn_ = -1;
    cellBeforeSheet_ = false;
    usedCodePage_ = CodePage == kAutomaticCodePage ? 1252 : CodePage;
    codePageChosen_ = false;
    ReleaseRegistries();
}

void TgtCustomSpreadSheetEngine::BeginPage() {
    engine::TgtCustomDocumentEngine::BeginPage();
    maxRow_ = -1;
    claimedCells_.clear();
    if (!codePageChosen_) {
        codePageChosen_ = true;
        if (CodePage == kAutomaticCodePage) usedCodePage_ = ChooseDocumentCodePage();
    }
}

int TgtCustomSpreadSheetEngine::ChooseDocumentCodePage() const {
    // Every code page offered holds ASCII, so only the other characters can
    // make a difference; most sources have none, and then this is quick.
    std::u16string beyondAscii;
    auto take = [&beyondAscii](const std::u16string& line) {
        for (char16_t c : line) {
            if (c >= 0x80) beyondAscii += c;
        }
    };
    auto takeList = [&](const engine::TgtBandItem& band) {
        for (const auto& item : band.TextItems) {
            if (item) std::for_each(item->Lines.begin(), item->Lines.end(), take);
        }
        for (const auto& item : band.Items) {
            if (const auto* text = dynamic_cast<const engine::TgtTextItem*>(item.get())) {
                std::for_each(text->Lines.begin(), text->Lines.end(), take);
            } else if (const auto* para =
                           dynamic_cast<const engine::TgtParagraphItem*>(item.get())) {
                std::for_each(para->Lines.begin(), para->Lines.end(), take);
            } else if (const auto* table = dynamic_cast<const engine::TgtTableItem*>(item.get())) {
                for (const auto& row : table->Rows) {
                    for (const auto& cell : row.Cells) {
                        std::for_each(cell.Lines.begin(), cell.Lines.end(), take);
                    }
                }
            }
        }
    };
    for (int n = CurrentPage(); n <= PageCount(); ++n) {
        if (const engine::TgtPageItem* page = PageItem(n)) takeList(*page);
    }
    for (engine::TgtBand band : {engine::TgtBand::Header, engine::TgtBand::Footer,
                                 engine::TgtBand::Watermark, engine::TgtBand::Stamp}) {
        if (const engine::TgtBandItem* items = BandItem(band)) takeList(*items);
    }
    return ChooseCodePageFor(beyondAscii);
}

int TgtCustomSpreadSheetEngine::ChooseCodePageFor(std::u16string_view beyondAscii) const {
    return platform::ChooseCodePageWithDoubleByte(beyondAscii).CodePage;
}

void TgtCustomSpreadSheetEngine::EndPage() {
    engine::TgtCustomDocumentEngine::EndPage();
    // The next page starts below this page's last row, and never fewer rows
    // down than the page is high in text lines.
    const engine::TgtPageItem* page = CurrentPageItem();
    const double height = page ? page->Settings.HeightPx() : Page().HeightPx();
    int pageRows = 0;
    if (lineHeight_ > 0) pageRows = engine::RoundToInt(engine::RoundHalfEven(height) / lineHeight_);
    rowOffset_ += std::max(pageRows, maxRow_) + 1;
    maxRow_ = -1;
}

void TgtCustomSpreadSheetEngine::EndDocument() {
    columnWidths_.clear();
    engine::TgtCustomDocumentEngine::EndDocument();
}

void TgtCustomSpreadSheetEngine::SetColumnWidth(int column, double width) {
    if (!DocumentInProgress()) return;
    columnWidths_.push_back({column, width});
}

void TgtCustomSpreadSheetEngine::CellTextOut(int row, int column, std::uint8_t cellKind,
                                             std::uint8_t horzAlign, std::u16string_view text) {
    CellTextOut(row, column, SpreadSheetPreferences().WordWrap, cellKind, horzAlign, text);
}

void TgtCustomSpreadSheetEngine::CellTextOut(int row, int column, bool wordWrap,
                                             std::uint8_t cellKind, std::uint8_t horzAlign,
                                             std::u16string_view text) {
    if (!DocumentInProgress()) return;
    auto item = std::make_unique<TgtSheetTextItem>();
    item->X = column * columnUnit_;
    item->Y = row * rowUnit_;
    item->Row = row;
    item->Column = column;
    item->Lines = {std::u16string(text)};
    item->Font = Font();
    item->Brush = Brush();
    item->TextEffects = TextEffects();
    item->Rotation = TextRotation();
    item->HorzAlign = horzAlign;
    item->CellKind = cellKind;
    item->WordWrap = wordWrap;
    QueueItem(std::move(item));
}

// ---------------------------------------------------------------------------
// Cell layout

namespace {

// The cells of one page's runs, worked out pass by pass; ArrangeTextItems
// runs the passes in order. Runs are referred to by their index in `runs`.
class CellLayout {
  public:
    struct Settings {
        double columnUnit = 1;  // > 0
        double rowUnit = 1;     // > 0
        int rowSpacing = -1;    // -1: rows as the text lies
    };

    // Every run of `items` becomes a TgtFmTextItem in its place, measured
    // with `engine`; runs placed in a cell (TgtSheetTextItem) stay. A
    // right-justified run is taken at its right edge when `rightEdges`.
    CellLayout(engine::TgtTextItemList& items, const engine::TgtCustomDocumentEngine& engine,
               bool rightEdges, const Settings& settings)
        : settings_(settings) {
        runs_.reserve(items.size());
        for (auto& owned : items) {
            if (!owned) continue;
            Run run;
            if (auto* sheetItem = dynamic_cast<TgtSheetTextItem*>(owned.get())) {
                run.item = sheetItem;
                run.fixed = true;
                run.row = sheetItem->Row;
                run.column = sheetItem->Column;
                run.blank = IsBlankText(FirstLine(*sheetItem));
                runs_.push_back(run);
                continue;
            }
            auto converted = std::make_unique<TgtFmTextItem>();
            static_cast<engine::TgtTextItem&>(*converted) = *owned;
            owned = std::move(converted);
            run.item = owned.get();
            const std::u16string_view text = FirstLine(*run.item);
            run.blank = IsBlankText(text);
            const gdi::Size extent = engine.TextExtent(text, run.item->Font);
            run.width = extent.cx;
            run.height = extent.cy;
            if (rightEdges && run.item->Justification == 1) run.item->X += run.width;
            runs_.push_back(run);
        }
        order_.resize(runs_.size());
        std::iota(order_.begin(), order_.end(), 0);
    }

    // Runs left to right.
    void OrderByX() {
        std::stable_sort(order_.begin(), order_.end(),
                         [&](std::size_t a, std::size_t b) { return runs_[a].X() < runs_[b].X(); });
        xRank_.resize(runs_.size());
        for (std::size_t r = 0; r < order_.size(); ++r) xRank_[order_[r]] = r;
    }

    // Column bands: a run within ColumnUnit of the band's first run joins
    // it; a right-aligned (or centred) pair widens the band to its edge.
    void FormColumnBands() {
        double colEnd = 0;
        int column = -1;
        int bandCount = 0;
        const Run* reference = nullptr;
        for (const std::size_t i : order_) {
            Run& run = runs_[i];
            if (run.fixed) continue;
            const double x = run.X();
            if (colEnd == 0 || colEnd <= x) {
                colEnd = x + settings_.columnUnit;
                column = std::max(engine::RoundToInt(x / settings_.columnUnit), column + 1);
                bandCount = 0;
                reference = nullptr;
                while (static_cast<int>(columns_.size()) <= column) columns_.emplace_back();
            } else {
                bandCount = std::min(bandCount + 1, 3);
                if (bandCount == 1) {
                    reference = &run;
                } else if (bandCount == 2 && reference) {
                    if (run.blank) {
                        --bandCount;
                    } else if (run.Right() == reference->Right()) {
                        colEnd = run.Right();
                    } else if (x + run.width / 2 == reference->X() + reference->width / 2) {
                        colEnd = x + run.width / 2;
                    } else {
                        --bandCount;
                        reference = &run;
                    }
                }
            }
            run.column = column;
            columns_[static_cast<std::size_t>(column)].push_back(i);
        }
    }

    // Runs by their line, top to bottom, and left to right within a line.
    // A line's runs need not share one top: a run drawn in a linked face
    // (glyphs the chosen face lacks) sits a pixel or two higher, and
    // ordering by the exact top would walk it apart from its neighbours, so
    // the column split would never see that they share a cell. A run
    // belongs to the line of the topmost run above whose middle it starts.
    void OrderByLine() {
        std::stable_sort(order_.begin(), order_.end(),
                         [&](std::size_t a, std::size_t b) { return runs_[a].Y() < runs_[b].Y(); });
        lineTop_.assign(runs_.size(), 0);
        std::vector<std::size_t> line;
        std::vector<std::size_t> byLine;
        byLine.reserve(order_.size());
        const auto closeLine = [&] {
            std::sort(line.begin(), line.end(),
                      [&](std::size_t a, std::size_t b) { return xRank_[a] < xRank_[b]; });
            byLine.insert(byLine.end(), line.begin(), line.end());
            line.clear();
        };
        const Run* top = nullptr;
        for (const std::size_t i : order_) {
            const Run& run = runs_[i];
            if (top == nullptr || (run.Y() != top->Y() && run.Y() >= top->Middle())) {
                if (!line.empty()) closeLine();
                top = &run;
            }
            lineTop_[i] = top->Y();
            line.push_back(i);
        }
        if (!line.empty()) closeLine();
        order_ = std::move(byLine);
    }

    // Rows, and a column split where one line puts two runs in a band.
    void FormRows() {
        const int rowStep = settings_.rowSpacing < 0 ? 1 : settings_.rowSpacing + 1;
        const double rowUnit = settings_.rowUnit;
        double bandTop = -rowUnit;
        int row = -1;
        const Run* previous = nullptr;
        std::vector<const Run*> placed;
        for (const std::size_t i : order_) {
            Run& run = runs_[i];
            if (run.fixed || run.blank) continue;
            if (run.item->Y < 0) run.item->Y = 0;
            // The line's top decides its row, so every run of it shares one.
            const double y = std::max(lineTop_[i], 0.0);
            if (y >= bandTop + rowUnit) {
                bandTop = y;
                if (settings_.rowSpacing < 0) {
                    const int byPosition = engine::RoundToInt(y / rowUnit);
                    row = byPosition > row ? byPosition : row + 1;
                } else {
                    row = row < 0 ? 0 : row + rowStep;
                }
                run.row = row;
            } else if (previous && previous->Middle() > y) {
                // Above the previous run's middle: the same line, unless a
                // run of this line already holds the cell and this one
                // starts below its middle.
                run.row = row;
                for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
                    const Run& other = **it;
                    if (other.row == row && other.column == run.column) {
                        if (y >= other.Middle()) {
                            row += rowStep;
                            run.row = row;
                        }
                        break;
                    }
                }
            } else {
                row += rowStep;
                run.row = row;
                bandTop = y;
            }
            if (previous && previous->column == run.column && previous->X() != run.X()) {
                // A run that starts inside its left neighbour of the same
                // row (a face measured wider than it draws) still needs a
                // cell of its own: the split falls at its left edge then.
                const double edge = previous->row == run.row && previous->X() < run.X()
                                        ? std::min(previous->Right(), run.X())
                                        : previous->Right();
                SplitColumn(static_cast<std::size_t>(run.column), edge);
            }
            previous = &run;
            placed.push_back(&run);
        }
    }

    // A right-justified run that overlaps a run of a neighbouring column in
    // a lower row joins that column (numbers right-aligned under each
    // other), when its own cell there is free.
    void JoinRightAlignedColumns() {
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            const std::vector<std::size_t> members = columns_[c];
            for (const std::size_t k : members) {
                Run& run = runs_[k];
                if (run.blank || run.item->Justification != 1) continue;
                std::vector<std::size_t> neighbours;
                for (std::size_t j = c, found = 0; j > 0 && found < 3; --j) {
                    if (!columns_[j - 1].empty()) {
                        neighbours.push_back(j - 1);
                        ++found;
                    }
                }
                if (c + 1 < columns_.size()) neighbours.push_back(c + 1);
                for (const std::size_t n : neighbours) {
                    const bool joins =
                        std::any_of(columns_[n].begin(), columns_[n].end(), [&](std::size_t o) {
                            return !runs_[o].blank && runs_[o].row > run.row &&
                                   Overlap(run, runs_[o]);
                        });
                    if (joins && !CellTaken(n, run.row, &run)) {
                        MoveRun(k, n);
                        break;
                    }
                }
            }
        }
    }

    // Runs that still share a cell get columns of their own, left to
    // right, in new columns after theirs; no text is lost.
    void SeparateRunsSharingACell() {
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            std::vector<std::size_t> members;
            for (const std::size_t k : columns_[c]) {
                if (!runs_[k].blank) members.push_back(k);
            }
            std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
                return runs_[a].row != runs_[b].row ? runs_[a].row < runs_[b].row
                                                    : runs_[a].X() < runs_[b].X();
            });
            std::size_t extra = 0;
            for (std::size_t a = 0; a < members.size();) {
                std::size_t b = a;
                while (b < members.size() && runs_[members[b]].row == runs_[members[a]].row) ++b;
                extra = std::max(extra, b - a - 1);
                a = b;
            }
            if (extra == 0) continue;
            for (std::size_t j = c + 1; j < columns_.size(); ++j) {
                for (const std::size_t k : columns_[j]) runs_[k].column += static_cast<int>(extra);
            }
            columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(c) + 1, extra,
                            std::vector<std::size_t>());
            for (std::size_t a = 0; a < members.size();) {
                std::size_t b = a;
                while (b < members.size() && runs_[members[b]].row == runs_[members[a]].row) ++b;
                for (std::size_t n = a + 1; n < b; ++n) MoveRun(members[n], c + (n - a));
                a = b;
            }
            c += extra;
        }
    }

    // Right-justified runs back at their left edge.
    void RestoreLeftEdges() {
        for (Run& run : runs_) {
            if (!run.fixed && run.item->Justification == 1) run.item->X -= run.width;
        }
    }

    // Used columns numbered again, `spacing` empty columns between them.
    void RenumberColumns(int spacing) {
        int number = spacing;
        for (const auto& list : columns_) {
            const bool used = std::any_of(list.begin(), list.end(),
                                          [&](std::size_t k) { return !runs_[k].blank; });
            if (!used) continue;
            for (const std::size_t k : list) runs_[k].column = number;
            number += spacing + 1;
        }
    }

    // The cells back into `items` (the list the runs were made from) in Y
    // order; runs without text leave it. `lastRow` grows to the last row
    // used.
    void PlaceCells(engine::TgtTextItemList& items, int& lastRow) {
        engine::TgtTextItemList arranged;
        arranged.reserve(items.size());
        std::vector<std::unique_ptr<engine::TgtTextItem>*> owners;
        for (auto& owned : items) {
            if (owned) owners.push_back(&owned);
        }
        for (const std::size_t i : order_) {
            Run& run = runs_[i];
            if (!run.fixed) {
                if (run.blank) continue;
                auto& cell = static_cast<TgtFmTextItem&>(*run.item);
                cell.Row = run.row;
                cell.Column = run.column;
            }
            if (!run.blank || run.fixed) lastRow = std::max(lastRow, run.row);
            arranged.push_back(std::move(*owners[i]));
        }
        items = std::move(arranged);
    }

  private:
    // Column `c` split at `edge`: its runs from there on move to a new
    // column after it, and the columns after it move one on.
    void SplitColumn(std::size_t c, double edge) {
        bool shifted = false;
        for (std::size_t j = c + 1; j < columns_.size(); ++j) {
            if (!columns_[j].empty()) shifted = true;
        }
        if (shifted) {
            for (std::size_t j = c + 1; j < columns_.size(); ++j) {
                for (const std::size_t k : columns_[j]) ++runs_[k].column;
            }
        }
        if (shifted || c + 1 == columns_.size()) {
            columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(c) + 1,
                            std::vector<std::size_t>());
        }
        std::vector<std::size_t> stay;
        for (const std::size_t k : columns_[c]) {
            if (runs_[k].X() >= edge) {
                runs_[k].column = static_cast<int>(c) + 1;
                columns_[c + 1].push_back(k);
            } else {
                stay.push_back(k);
            }
        }
        columns_[c] = std::move(stay);
    }

    bool CellTaken(std::size_t column, int row, const Run* except) const {
        if (column >= columns_.size()) return false;
        return std::any_of(columns_[column].begin(), columns_[column].end(), [&](std::size_t k) {
            return &runs_[k] != except && !runs_[k].blank && runs_[k].row == row;
        });
    }

    void MoveRun(std::size_t k, std::size_t to) {
        auto& from = columns_[static_cast<std::size_t>(runs_[k].column)];
        from.erase(std::remove(from.begin(), from.end(), k), from.end());
        runs_[k].column = static_cast<int>(to);
        columns_[to].push_back(k);
    }

    Settings settings_;
    std::vector<Run> runs_;
    std::vector<std::size_t> order_;                 // indexes into runs_
    std::vector<std::size_t> xRank_;                 // each run's place left to right
    std::vector<double> lineTop_;                    // the top of each run's line
    std::vector<std::vector<std::size_t>> columns_;  // the runs of each column
};

}  // namespace

void TgtCustomSpreadSheetEngine::ArrangeTextItems(engine::TgtTextItemList& items) {
    const TgtSpreadSheetPreferences& prefs = SpreadSheetPreferences();
    CellLayout::Settings settings;
    settings.columnUnit = columnUnit_ > 0 ? columnUnit_ : 1;
    settings.rowUnit = rowUnit_ > 0 ? rowUnit_ : 1;
    settings.rowSpacing = Formatting.RowSpacing;

    CellLayout layout(items, *this, prefs.ApplyAlignment, settings);
    layout.OrderByX();
    layout.FormColumnBands();
    layout.OrderByLine();
    layout.FormRows();
    if (prefs.ApplyAlignment) layout.JoinRightAlignedColumns();
    if (prefs.MultiPass) layout.SeparateRunsSharingACell();
    if (prefs.ApplyAlignment) layout.RestoreLeftEdges();
    if (Formatting.ColumnSpacing >= 0) layout.RenumberColumns(Formatting.ColumnSpacing);
    layout.PlaceCells(items, maxRow_);
}

// ---------------------------------------------------------------------------
// Registries

void TgtCustomSpreadSheetEngine::PrepareColors() {
    if (colorsReady_) return;
    colorsReady_ = true;
    paletteMode_ = SpreadSheetPreferences().UseDefaultPalette;
    colors_.clear();
    colorKeys_.clear();
    colorLookup_.clear();
    paletteLookup_.clear();
    if (!paletteMode_) return;
    const auto& palette = DefaultPalette();
    colors_.assign(palette.begin(), palette.end());
    for (std::size_t i = 0; i < colors_.size(); ++i) {
        paletteLookup_.emplace(colors_[i], static_cast<int>(i));  // the first place wins
    }
}

int TgtCustomSpreadSheetEngine::ColorIndex(TColor color) {
    PrepareColors();
    if (paletteMode_) {
        const TColor rgb = RgbValue(color);
        if (const auto it = paletteLookup_.find(rgb); it != paletteLookup_.end()) return it->second;
        colors_.push_back(rgb);
        const int index = static_cast<int>(colors_.size()) - 1;
        paletteLookup_.emplace(rgb, index);
        return index;
    }
    std::string key = ColorToText(color);
    if (const auto it = colorLookup_.find(key); it != colorLookup_.end()) return it->second;
    const int index = static_cast<int>(colors_.size());
    colors_.push_back(color);
    colorKeys_.push_back(key);
    colorLookup_.emplace(std::move(key), index);
    return index;
}

int TgtCustomSpreadSheetEngine::FontIndex(const TFont& font) {
    std::string key = font.Name + " " + std::to_string(font.Size) + " " + ColorToText(font.Color);
    if (font.Style.Has(platform::FontStyle::Bold)) key += " Bold";
    if (font.Style.Has(platform::FontStyle::Italic)) key += " Italic";
    if (font.Style.Has(platform::FontStyle::Underline)) key += " UnderLine";
    if (font.Style.Has(platform::FontStyle::StrikeOut)) key += " StrikeOut";
    if (const auto it = fontLookup_.find(key); it != fontLookup_.end()) return it->second;

    TFont copy = font;
    // Text in the window's own colour is written as window text, so a white
    // page does not carry white (invisible) text into the sheet.
    if (ColorToRgb(copy.Color) == ColorToRgb(platform::clWindow))
        copy.Color = platform::clWindowText;
    const int index = static_cast<int>(fonts_.size());
    fonts_.push_back({key, copy});
    fontLookup_.emplace(std::move(key), index);
    ColorIndex(copy.Color);
    return index;
}

int TgtCustomSpreadSheetEngine::CellAttribIndex(int fontRef, std::uint8_t horzAlign, bool wordWrap,
                                                const TBrush* brush, int numberFormat) {
    std::string key =
        std::to_string(fontRef) + std::to_string(horzAlign) + std::to_string(numberFormat);
    if (brush) {
        key += ColorToText(brush->Color) + std::to_string(static_cast<int>(brush->Style) & 0x7F);
    }
    key += wordWrap ? "-1" : "0";

    TgtCellAttrib attrib;
    attrib.FontRef = fontRef;
    attrib.NumberFormat = numberFormat;
    attrib.HorzAlign = horzAlign;
    if (brush) attrib.Brush = *brush;
    attrib.WordWrap = wordWrap;

    // The key alone joins its numbers without separators, so two different
    // formats can share one (font 1, alignment 2, format 12 and font 12,
    // alignment 1, format 2); an entry is reused only when it is the same.
    std::vector<int>& candidates = cellAttribLookup_[key];
    for (const int index : candidates) {
        const TgtCellAttrib& a = cellAttribs_[static_cast<std::size_t>(index)];
        if (a.FontRef == attrib.FontRef && a.NumberFormat == attrib.NumberFormat &&
            a.HorzAlign == attrib.HorzAlign && a.WordWrap == attrib.WordWrap &&
            a.Brush == attrib.Brush) {
            return index;
        }
    }
    const int index = static_cast<int>(cellAttribs_.size());
    cellAttribs_.push_back(std::move(attrib));
    cellAttribKeys_.push_back(std::move(key));
    candidates.push_back(index);
    if (brush) ColorIndex(brush->Color);
    return index;
}

void TgtCustomSpreadSheetEngine::ReleaseRegistries() {
    fonts_.clear();
    colors_.clear();
    colorKeys_.clear();
    cellAttribs_.clear();
    cellAttribKeys_.clear();
    fontLookup_.clear();
    colorLookup_.clear();
    paletteLookup_.clear();
    cellAttribLookup_.clear();
    colorsReady_ = false;
}

// ---------------------------------------------------------------------------
// Text

std::string TgtCustomSpreadSheetEngine::ToAnsi(std::u16string_view text, std::size_t maxBytes) {
    return platform::EncodeText(text, usedCodePage_, '?', &unencodable_, &firstUnencodable_,
                                maxBytes);
}

void TgtCustomSpreadSheetEngine::OpenOutput() {
    output_.reset();
    sink_ = nullptr;
    if (Preferences().OutputToUserStream && UserStream != nullptr) {
        sink_ = UserStream;
    } else {
        output_ = CreateOutputFile(OutputFilePath());
        sink_ = output_.get();
    }
}

void TgtCustomSpreadSheetEngine::CommitOutput() {
    if (output_) {
        output_->Commit();
        output_.reset();
    }
    sink_ = nullptr;
}

TgtCustomSpreadSheetEngine::Cell TgtCustomSpreadSheetEngine::CellOf(
    const engine::TgtTextItem& item) {
    const auto* cell = dynamic_cast<const TgtFmTextItem*>(&item);
    Cell place{RowOffset() + (cell ? cell->Row : engine::RoundToInt(item.Y / RowUnit())),
               cell ? cell->Column : engine::RoundToInt(item.X / ColumnUnit())};
    place.Column = ClaimCell(place.Row, place.Column);
    NoteCell(place.Row, place.Column);
    return place;
}

int TgtCustomSpreadSheetEngine::ClaimCell(int row, int column) {
    // Outside the sheet: the limit checks refuse the document anyway.
    if (row < 0 || column < 0) return column;
    const auto key = [row](int c) {
        return (std::uint64_t{static_cast<std::uint32_t>(row)} << 32) |
               static_cast<std::uint32_t>(c);
    };
    while (!claimedCells_.insert(key(column)).second) ++column;
    return column;
}

void TgtCustomSpreadSheetEngine::NoteUnencodable(char32_t character) {
    ++unencodable_;
    if (firstUnencodable_ == 0) firstUnencodable_ = character;
}

void TgtCustomSpreadSheetEngine::NoteMisread(char32_t character) {
    ++misread_;
    if (firstMisread_ == 0) firstMisread_ = character;
}

void TgtCustomSpreadSheetEngine::NoteCell(int row, int column) {
    lastUsedRow_ = std::max(lastUsedRow_, row);
    lastUsedColumn_ = std::max(lastUsedColumn_, column);
    if (row < 0 || column < 0) cellBeforeSheet_ = true;
}

void TgtCustomSpreadSheetEngine::CheckSheetLimits(const std::string& sheetName, int lastRow,
                                                  int lastColumn) const {
    // A row or column number past the format's field would wrap round and
    // overwrite the first cells, so such a document is refused whole.
    const auto fail = [&](const std::string& need, int used, int holds) {
        throw ESheetLimitError("The source needs " + std::to_string(used) + " " + need + "; " +
                               sheetName + " holds " + std::to_string(holds) +
                               ". Nothing was written.");
    };
    if (lastUsedRow_ > lastRow) fail("rows", lastUsedRow_ + 1, lastRow + 1);
    if (lastUsedColumn_ > lastColumn) fail("columns", lastUsedColumn_ + 1, lastColumn + 1);
    if (cellBeforeSheet_) {
        throw ESheetLimitError("A cell lies before the first row or column of " + sheetName +
                               ". Nothing was written.");
    }
}

}  // namespace lumetra::sheet
