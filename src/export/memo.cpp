/*
 * Keeps an editor's text as one byte buffer without line ends, plus a table of line offsets,
 * colours it lazily line by line, and writes it out through a TDCExporter. Loading squeezes the
 * line ends out and records the first kind seen, which Text() and SaveToFile put back after every
 * line. Attributes live in a parallel buffer: a request for line i first colours every uncoloured
 * line up to it, carrying each parser state forward, and any change to the text, the parser or the
 * colouring switches resets this. ExportWalk opens the editor font around the body, cuts each line
 * into runs of equal look with RunWriter, and tries to close the frame even when a write throws.
 */
#include "export/memo.h"

#include <array>
#include <cstring>

#include "export/exporter.h"
#include "export/html_exporter.h"
#include "export/rtf_exporter.h"
#include "export/url_scan.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/source_text.h"

namespace lumetra::exporting {

using platform::FontDesc;
using platform::TColor;

namespace {

// The background the parser answers for "the editor's own".
constexpr TColor kEditorBackground = 0xFFFFFFFF;

}  // namespace

TDCMemo::TDCMemo(syntax::TMemoEnvOptions& options) : options_(options) {
    // The offset table holds one more entry than there are lines, so this lone 0 means an empty
    // memo whose LineCount() is 0.
    lineStart_.push_back(0);
}

TDCMemo::~TDCMemo() {
    if (parser_ != nullptr) parser_->DetachClient(this);
}

// ---- text --------------------------------------------------------------------

void TDCMemo::SetText(std::string_view text) {
    AssignText(std::string(text));
}

void TDCMemo::AssignText(std::string&& text) {
    // The line ends are squeezed out in place, so a large file is held once.
    lineStart_.clear();
    lineStart_.push_back(0);
    lineEnd_ = "\n";
    bool endSeen = false;
    char* const data = text.data();
    const size_t size = text.size();
    size_t write = 0;
    size_t i = 0;
    while (i < size) {
        size_t end = i;
        while (end < size && data[end] != '\n' && data[end] != '\r') ++end;
        // Source and target overlap once an end has been dropped, so this is memmove, not memcpy;
        // nothing moves until the first end is squeezed out.
        if (write != i) std::memmove(data + write, data + i, end - i);
        write += end - i;
        // Each line's end offset is also the next line's start; after a final line end the loop
        // stops with nothing pushed, so a trailing end adds no empty line.
        lineStart_.push_back(write);
        if (end == size) break;
        const bool crlf = data[end] == '\r' && end + 1 < size && data[end + 1] == '\n';
        // Only the first line end decides lineEnd_; later ends of another kind are dropped and
        // come back as the first kind in Text().
        if (!endSeen) {
            lineEnd_ = crlf ? "\r\n" : std::string(1, data[end]);
            endSeen = true;
        }
        i = end + (crlf ? 2 : 1);
    }
    // Shrinking in place keeps the one allocation; InvalidateColouring must run after text_ is
    // set, because it sizes attrs_ and state_ from it.
    text.resize(write);
    text_ = std::move(text);
    InvalidateColouring();
}

std::string TDCMemo::Text() const {
    std::string out;
    // lineStart_ has one entry more than there are lines, so this reserve slightly overshoots;
    // every line, the last included, gets lineEnd_ after it.
    out.reserve(text_.size() + lineStart_.size() * lineEnd_.size());
    for (int i = 0; i < LineCount(); ++i) out.append(StoredLine(i)).append(lineEnd_);
    return out;
}

std::string_view TDCMemo::StoredLine(int i) const {
    // i must lie in [0, LineCount()); lineStart_ is indexed without a check, and entry i + 1
    // exists for every such i.
    const size_t begin = lineStart_[static_cast<size_t>(i)];
    return std::string_view(text_).substr(begin, lineStart_[static_cast<size_t>(i) + 1] - begin);
}

std::string TDCMemo::DisplayLine(int i) const {
    std::string text;
    std::string attrs;
    // Empty attributes go in and the attribute output is thrown away: only the tab-expanded text
    // is wanted.
    ExpandTabs(StoredLine(i), {}, Stops(), text, attrs);
    return text;
}

void TDCMemo::LoadFromFile(const std::string& path) {
    LoadFromSource(platform::ReadSourceFile(path), path);
}

void TDCMemo::LoadFromText(std::string&& text, std::string name) {
    LoadFromSource(platform::DecodeSourceBytes(std::move(text)), std::move(name));
}

void TDCMemo::LoadFromSource(platform::SourceText&& source, std::string name) {
    AssignText(std::move(source.text));
    documentName_ = std::move(name);
}

void TDCMemo::SaveToFile(const std::string& path) {
    // The document name changes only after the write returns, so a failed save keeps the old name.
    platform::WriteFileAtomically(path, Text());
    documentName_ = path;
}

// ---- look --------------------------------------------------------------------

void TDCMemo::SetUseGlobalOptions(bool value) {
    if (value == useGlobalOptions_) return;
    useGlobalOptions_ = value;
    // Switching off copies the current global font, colour and tab stops into the memo's own
    // fields; switching back on keeps those fields but stops reading them.
    if (!value) {
        // Leaving the global options keeps their look until told otherwise.
        font_ = options_.Font;
        color_ = options_.BackColor;
        SetTabStops(options_.TabStops);
    }
}

const FontDesc& TDCMemo::Font() const {
    return useGlobalOptions_ ? options_.Font : font_;
}

void TDCMemo::SetFont(const FontDesc& font) {
    // The order matters: after the assignment, the copy of the global font made when leaving the
    // global options would overwrite the new font.
    SetUseGlobalOptions(false);
    font_ = font;
}

TColor TDCMemo::Color() const {
    return useGlobalOptions_ ? options_.BackColor : color_;
}

void TDCMemo::SetColor(TColor color) {
    SetUseGlobalOptions(false);
    color_ = color;
}

const TabStops& TDCMemo::Stops() const {
    // The parsed global stops are cached with the string they came from and parsed again only when
    // the options' string differs, so repeated calls during an export parse once.
    if (!useGlobalOptions_) return tabStops_;
    if (globalTabStopsText_ != options_.TabStops) {
        globalTabStopsText_ = options_.TabStops;
        globalTabStops_ = TabStops(globalTabStopsText_);
    }
    return globalTabStops_;
}

void TDCMemo::SetTabStops(std::string_view list) {
    // The flag is set directly, not through SetUseGlobalOptions, so font_ and color_ keep whatever
    // they held instead of taking the global values.
    useGlobalOptions_ = false;
    tabStops_ = TabStops(list);
}

void TDCMemo::SetColorSyntax(bool value) {
    // Same value: nothing to do, and the lines already coloured stay valid.
    if (value == colorSyntax_) return;
    colorSyntax_ = value;
    InvalidateColouring();
}

void TDCMemo::SetHighlightUrls(bool value) {
    if (value == highlightUrls_) return;
    highlightUrls_ = value;
    InvalidateColouring();
}

void TDCMemo::SetSyntaxParser(syntax::TSyntaxParser* parser) {
    if (parser == parser_) return;
    // The old parser is detached before the new one is attached, so only the current parser can
    // call ParserChanged; colouring then restarts from the first line.
    if (parser_ != nullptr) parser_->DetachClient(this);
    parser_ = parser;
    if (parser_ != nullptr) parser_->AttachClient(this);
    InvalidateColouring();
}

// ---- colouring -----------------------------------------------------------------

bool TDCMemo::ColouringActive() const {
    return (parser_ != nullptr && colorSyntax_) || highlightUrls_;
}

void TDCMemo::ParserChanged() {
    InvalidateColouring();
}

void TDCMemo::InvalidateColouring() {
    coloured_ = 0;
    attrs_.assign(text_.size(), '\0');
    state_.assign(static_cast<size_t>(LineCount()), 0);
}

void TDCMemo::ColourUpTo(int i) {
    const bool parse = parser_ != nullptr && colorSyntax_;
    while (coloured_ <= i) {
        const int line = coloured_;
        const std::string_view text = StoredLine(line);
        auto* attrs =
            reinterpret_cast<std::uint8_t*>(attrs_.data()) + lineStart_[static_cast<size_t>(line)];
        std::uint32_t state = line == 0 ? 0 : state_[static_cast<size_t>(line) - 1];
        if (parse) {
            state = parser_->ParseLine(text, state, attrs);
        } else {
            // Without parsing the line is plain attribute 0, which MarkUrls may then overwrite for
            // URLs; the state stays the previous line's.
            std::fill(attrs, attrs + text.size(), std::uint8_t{0});
        }
        if (highlightUrls_) MarkUrls(text, attrs);
        state_[static_cast<size_t>(line)] = state;
        ++coloured_;
    }
}

std::string_view TDCMemo::StoredAttributes(int i) {
    // The returned view points into attrs_ and is only good until the colouring is reset or the
    // text replaced.
    ColourUpTo(i);
    const size_t begin = lineStart_[static_cast<size_t>(i)];
    return std::string_view(attrs_).substr(begin, lineStart_[static_cast<size_t>(i) + 1] - begin);
}

std::string TDCMemo::DisplayAttributes(int i) {
    std::string text;
    std::string attrs;
    DisplayLineAndAttributes(i, text, attrs);
    return attrs;
}

void TDCMemo::DisplayLineAndAttributes(int i, std::string& text, std::string& attrs) {
    const std::string_view stored = StoredAttributes(i);
    // Text and attributes are expanded with the same stops, so attribute k belongs to display byte
    // k.
    ExpandTabs(StoredLine(i), stored, Stops(), text, attrs);
}

const FontDesc& TDCMemo::AttrFont(int attr) const {
    // An attached parser answers for every attribute, URL marks included, even while colour syntax
    // is off.
    if (parser_ != nullptr) return parser_->GetFont(attr);
    if (attr != kUrlAttribute) return Font();
    // Without a parser the memo resolves its URL marks itself.
    urlFont_ = Font();
    if (const syntax::TTextStyle* url = options_.FindStyle("Url")) {
        urlFont_.Color = url->Font.Color;
        urlFont_.Style = url->Font.Style;
    }
    return urlFont_;
}

TColor TDCMemo::AttrBackColor(int attr) const {
    TColor color = Color();
    if (parser_ != nullptr) {
        // The parser may leave color untouched, keeping the editor's colour, or write
        // kEditorBackground, which is mapped back to the editor's colour too.
        parser_->GetBackColor(attr, color);
        if (color == kEditorBackground) color = Color();
    }
    return color;
}

bool TDCMemo::SameLook(int a, int b) const {
    // The background is checked first; the two fonts are then compared field by field.
    if (AttrBackColor(a) != AttrBackColor(b)) return false;
    const FontDesc& fa = AttrFont(a);
    const FontDesc& fb = AttrFont(b);
    return fa.Name == fb.Name && fa.Size == fb.Size && fa.Style == fb.Style &&
           fa.Charset == fb.Charset && fa.Color == fb.Color;
}

// ---- export ----------------------------------------------------------------------

namespace {

// Which elements OpenFormatting opens and CloseFormatting closes.
struct Flags {
    bool name = false, size = false, colour = false, back = false;
    bool bold = false, italic = false, underline = false, strike = false;
};

void OpenFormatting(TDCExporter& e, const Flags& f, const FontDesc& font, TColor back) {
    if (f.name) e.BeginFontName(font.Name, font.Charset);
    if (f.size) e.BeginFontSize(font.Size);
    if (f.bold) e.BeginBold();
    if (f.italic) e.BeginItalic();
    if (f.underline) e.BeginUnderline();
    if (f.strike) e.BeginStrikeOut();
    if (f.colour) e.BeginTextColor(font.Color);
    if (f.back) e.BeginBackColor(back);
}

// Closes in the exact reverse of OpenFormatting's order, so the elements nest.
void CloseFormatting(TDCExporter& e, const Flags& f) {
    if (f.back) e.EndBackColor();
    if (f.colour) e.EndTextColor();
    if (f.strike) e.EndStrikeOut();
    if (f.underline) e.EndUnderline();
    if (f.italic) e.EndItalic();
    if (f.bold) e.EndBold();
    if (f.size) e.EndFontSize();
    if (f.name) e.EndFontName();
}

void SetStyleFlags(Flags& f, const FontDesc& font) {
    using platform::FontStyle;
    // Style flags follow only the run's font, with no comparison to the previous run, so every
    // styled run opens its own style elements.
    f.bold = font.Style.Has(FontStyle::Bold);
    f.italic = font.Style.Has(FontStyle::Italic);
    f.underline = font.Style.Has(FontStyle::Underline);
    f.strike = font.Style.Has(FontStyle::StrikeOut);
}

// The look of an attribute number: numbers that look the same share an id,
// so runs are cut by comparing bytes.
struct Look {
    const FontDesc* font;
    TColor back;
    int id;
};
using LookTable = std::array<Look, 256>;

LookTable ResolveLooks(const TDCMemo& memo) {
    LookTable looks{};
    for (int a = 0; a < 256; ++a) {
        looks[a] = {&memo.AttrFont(a), memo.AttrBackColor(a), a};
        for (int b = 0; b < a; ++b) {
            if (looks[b].id == b && memo.SameLook(a, b)) {
                looks[a].id = b;
                break;
            }
        }
    }
    return looks;
}

// Equal names are the same name: compare the strings only when they are
// different objects.
bool SameName(const FontDesc& x, const FontDesc& y) {
    return &x == &y || x.Name == y.Name;
}

// Writes the runs of one look of coloured lines. The flags and the previous
// run's font carry from line to line: an element is opened again only where
// the look changes or differs from the editor's.
class RunWriter {
  public:
    RunWriter(TDCExporter& e, const LookTable& looks, const FontDesc& editorFont,
              TColor editorColor, bool plainIsEditorLook, const Flags& opening)
        : e_(e),
          looks_(looks),
          editorFont_(editorFont),
          editorColor_(editorColor),
          plainIsEditorLook_(plainIsEditorLook),
          flags_(opening),
          previous_(&editorFont) {}

    // `writeRun` writes a run's text; `lineEnd` is called inside the
    // elements of the line's last run (the breaks of the empty lines after
    // it go there).
    template <class WriteRun, class LineEnd>
    void Line(std::string_view text, std::string_view attrs, WriteRun&& writeRun,
              LineEnd&& lineEnd) {
        auto attrAt = [&](size_t k) {
            // Bytes past the end of attrs count as attribute 0, so a short or empty attribute
            // string gives plain runs.
            return k < attrs.size() ? static_cast<std::uint8_t>(attrs[k]) : 0;
        };
        int cur = attrAt(0);
        size_t start = 0;
        bool firstRun = true;
        while (true) {
            size_t k = start;
            // A run grows while its bytes carry cur or any number sharing its look id. Example:
            // attributes 0,0,5,5,3 with 5 looking like 0 give a run of four bytes and a run of
            // one.
            const int lookId = looks_[static_cast<size_t>(cur)].id;
            while (k < text.size() && (attrAt(k) == cur || looks_[attrAt(k)].id == lookId)) ++k;

            // Fonts are referenced, not copied: the parser's stay put during
            // a walk, and the memo's own URL font is rewritten with the same
            // value on every lookup.
            const bool ownLook = cur == 0 && plainIsEditorLook_;
            const Look& look = looks_[static_cast<size_t>(cur)];
            const FontDesc& font = ownLook ? editorFont_ : *look.font;
            const TColor back = ownLook ? editorColor_ : look.back;
            // cur moves on to the next run's attribute only after this run's font and background
            // were chosen.
            if (k < text.size()) cur = attrAt(k);

            SetFlags(font, back, firstRun);
            firstRun = false;
            OpenFormatting(e_, flags_, font, back);
            writeRun(text.substr(start, k - start));
            // lineEnd runs before the close, so whatever it writes sits inside the last run's
            // elements.
            if (k >= text.size()) lineEnd();
            CloseFormatting(e_, flags_);
            start = k;
            if (k >= text.size()) break;
        }
    }

  private:
    void SetFlags(const FontDesc& font, TColor back, bool firstRun) {
        // Name, size and colour are opened on a line's first run, or when they differ from the
        // previous run or from the editor font; a background only when it differs from the editor
        // colour, since the frame opens none.
        flags_.name = firstRun || !SameName(font, *previous_) || !SameName(font, editorFont_);
        flags_.size = firstRun || font.Size != previous_->Size || font.Size != editorFont_.Size;
        flags_.colour =
            firstRun || font.Color != previous_->Color || font.Color != editorFont_.Color;
        flags_.back = back != editorColor_;
        SetStyleFlags(flags_, font);
        // previous_ keeps the font of the run just written for the next run's comparison.
        previous_ = &font;
    }

    TDCExporter& e_;
    const LookTable& looks_;
    const FontDesc& editorFont_;
    TColor editorColor_;
    bool plainIsEditorLook_;
    Flags flags_;
    const FontDesc* previous_;
};

}  // namespace

void TDCMemo::ExportWalk(TDCExporter& e) {
    auto writeRun = [&](std::string_view text) {
        // Every piece of text goes through the exporter's escaping, then OnExportString, which may
        // replace it, before it is written.
        std::string t = e.EscapeText(text);
        if (OnExportString) OnExportString(e, t);
        e.WriteText(t);
    };

    // 1. The frame.
    const bool raw = e.UsesRawText();
    // Raw exporters get stored lines with tabs kept; the others get display lines with tabs
    // expanded by Stops().
    e.BeginExport(documentName_);
    e.SetPageColor(Color());

    // 2. The editor font's elements stay open around the whole body.
    const bool colouring = ColouringActive();
    const FontDesc& editorFont = Font();
    const TColor editorColor = Color();
    Flags flags;
    // Name, size and colour always open around the body; styles open only without colouring,
    // because with colouring each run opens its own.
    flags.name = flags.size = flags.colour = true;
    if (!colouring) SetStyleFlags(flags, editorFont);
    OpenFormatting(e, flags, editorFont, editorColor);
    const Flags opening = flags;

    auto closeFrame = [&] {
        // Built from opening, so the elements that were opened are the ones closed.
        Flags f = opening;
        f.name = f.size = f.colour = true;
        CloseFormatting(e, f);
        e.EndBody();
        e.EndExport();
    };

    try {
        const int count = LineCount();
        const std::size_t numberWidth = std::to_string(count).size();
        auto number = [&](int i) {
            if (!exportLineNumbers_) return;
            std::string text = std::to_string(i + 1);
            text.insert(0, numberWidth - text.size(), ' ');
            text += ' ';
            e.WriteLineNumber(text, kLineNumberColor);
        };
        if (colouring) {
            // 3. Runs of one look, line by line.
            const LookTable looks = ResolveLooks(*this);
            // Attribute 0 takes the editor's look directly only when URLs are highlighted without
            // parsing; with a parser attached but colour syntax off, the parser's font for 0 would
            // otherwise be used.
            const bool plainIsEditorLook = !(parser_ != nullptr && colorSyntax_) && highlightUrls_;
            RunWriter runs(e, looks, editorFont, editorColor, plainIsEditorLook, opening);
            std::string displayText;
            std::string displayAttrs;
            for (int i = 0; i < count; ++i) {
                if (i > 0) e.NewLine();
                number(i);
                std::string_view text;
                std::string_view attrs;
                if (raw) {
                    text = StoredLine(i);
                    // An empty line needs no attributes, so it is not coloured here.
                    attrs = text.empty() ? std::string_view() : StoredAttributes(i);
                } else {
                    DisplayLineAndAttributes(i, displayText, displayAttrs);
                    text = displayText;
                    attrs = displayAttrs;
                }
                // An empty line writes only its break and its number.
                if (text.empty()) continue;
                runs.Line(text, attrs, writeRun, [&] {
                    // Empty lines that follow are consumed here, inside the last run's elements,
                    // by advancing the loop's own i. Example: for lines "a", "", "", "b", the run
                    // of "a" gets two breaks and the numbers 2 and 3, i becomes 2, and the loop
                    // goes on with 3.
                    while (i < count - 1 && StoredLine(i + 1).empty()) {
                        e.NewLine();
                        ++i;
                        number(i);
                    }
                });
            }
        } else {
            // 4. Without colouring each line is written whole.
            for (int i = 0; i < count; ++i) {
                if (i > 0) e.NewLine();
                number(i);
                if (raw) {
                    writeRun(StoredLine(i));
                } else {
                    writeRun(DisplayLine(i));
                }
            }
        }
    } catch (...) {
        // 5. runs whatever happened, so buffered output gets its frame; the
        // first failure is what the caller hears of.
        try {
            closeFrame();
        } catch (...) {
        }
        throw;
    }
    closeFrame();
}

void TDCMemo::SaveToHTMLFile(const std::string& path) {
    FileOutputStream stream(path);
    TDCHTMLExporter exporter(stream);
    // Commit is reached only when the walk returns; if it throws, the stream is destroyed
    // uncommitted and the target is left as it was.
    ExportWalk(exporter);
    stream.Commit();
}

void TDCMemo::SaveToRTFFile(const std::string& path) {
    FileOutputStream stream(path);
    TDCRTFExporter exporter(stream);
    ExportWalk(exporter);
    stream.Commit();
}

}  // namespace lumetra::exporting
