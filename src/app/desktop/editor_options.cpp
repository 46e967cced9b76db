/*
 * Loads, saves and holds the editors' options, using an "Editor" section for single values and a
 * "Text Styles" section with one key per style. LoadEditorOptions starts from the defaults and
 * replaces a value only when it parses and lies within its limits. A style value is split on
 * commas, and each of its fields falls back on its own. SaveEditorOptions writes every key through
 * WriteIfChanged. ApplyEditorOptions stores the options in the function-local static that Current
 * returns, then copies the look into the global colouring options and broadcasts the change.
 */
#include "app/desktop/editor_options.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "platform/codepage.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace lumetra::app {

using platform::FontStyle;
using platform::FontStyles;
using platform::TColor;

namespace {

constexpr const char* kEditorSection = "Editor";
// One section holds the text styles, one key a style: "colour, background,
// use the editor's background (1/0), style letters (B, I, U, S)".
constexpr const char* kStylesSection = "Text Styles";

constexpr const char* kFontName = "Font Name";
constexpr const char* kFontSize = "Font Size";
constexpr const char* kFontColor = "Font Color";
constexpr const char* kBackColor = "Background";
constexpr const char* kTabStops = "Tab Stops";
constexpr const char* kBlockIndent = "Block Indent";
constexpr const char* kGutter = "Gutter";
constexpr const char* kGutterWidth = "Gutter Width";
constexpr const char* kLineNumbers = "Line Numbers";
constexpr const char* kWordWrap = "Word Wrap";

// Decimal only, after trimming. Empty text, trailing characters or an out-of-range number give
// nothing, so " 12 " gives 12 while "12px" and "+5" give nothing, because from_chars takes no
// leading '+'.
std::optional<int> ParseInt(std::string_view text) {
    text = platform::Trim(text);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// A colour name ("clMaroon") or "$00BBGGRR", as ColorToText writes them.
std::optional<TColor> ParseColorValue(std::string_view text) {
    text = platform::Trim(text);
    if (auto named = platform::ColorFromName(text)) return named;
    // A '$' followed by 1 to 8 hex digits, so "$00BBGGRR" is the longest form at 9 characters.
    // Example: "$000000FF" parses to 255 and is kept because it is no more than 0xFFFFFF.
    if (text.size() < 2 || text.size() > 9 || text[0] != '$') return std::nullopt;
    TColor value = 0;
    const auto [end, ec] = std::from_chars(text.data() + 1, text.data() + text.size(), value, 16);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // Only fixed colours, system colours and the two special values exist.
    if (value > 0xFFFFFF && !platform::IsSystemColor(value) && value != platform::clNone &&
        value != platform::clDefault)
        return std::nullopt;
    return value;
}

// Letters are matched without regard to case, and repeats are harmless, so "bib" is Bold and
// Italic. Empty text gives no styles. Any other character, including an inner blank as in "B I",
// rejects the whole field.
std::optional<FontStyles> ParseStyleLetters(std::string_view text) {
    text = platform::Trim(text);
    FontStyles styles;
    for (char c : text) {
        switch (platform::AnsiUpper(c)) {
            case 'B':
                styles |= FontStyle::Bold;
                break;
            case 'I':
                styles |= FontStyle::Italic;
                break;
            case 'U':
                styles |= FontStyle::Underline;
                break;
            case 'S':
                styles |= FontStyle::StrikeOut;
                break;
            default:
                return std::nullopt;
        }
    }
    return styles;
}

// Always writes the letters in the order B, I, U, S, which ParseStyleLetters reads back unchanged.
std::string StyleLetters(FontStyles styles) {
    std::string out;
    if (styles.Has(FontStyle::Bold)) out += 'B';
    if (styles.Has(FontStyle::Italic)) out += 'I';
    if (styles.Has(FontStyle::Underline)) out += 'U';
    if (styles.Has(FontStyle::StrikeOut)) out += 'S';
    return out;
}

// Always returns at least one part. "" gives one empty part, and "a,,b" gives "a", "", "b". The
// parts are views into `text`, so the caller's string must outlive them.
std::vector<std::string_view> SplitCommas(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        parts.push_back(
            text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return parts;
}

// Builds the four fields that ReadStyle reads back, for example "<font colour>,<background>,1,BI"
// for a bold italic style that uses the editor's background.
std::string StyleValue(const syntax::TTextStyle& s) {
    return platform::ColorToText(s.Font.Color) + "," + platform::ColorToText(s.Color) + "," +
           (s.UseMemoColor ? "1" : "0") + "," + StyleLetters(s.Font.Style);
}

// Each field of a style falls back on its own.
void ReadStyle(const std::string& value, syntax::TTextStyle& style) {
    // Missing trailing fields keep the style's current values. Example: "$000000FF,,1" sets the
    // font colour, keeps the background because an empty field fails to parse, turns UseMemoColor
    // on and keeps the font style. A value of "2" in the third field is ignored.
    const auto parts = SplitCommas(value);
    if (!parts.empty())
        if (auto c = ParseColorValue(parts[0])) style.Font.Color = *c;
    if (parts.size() > 1)
        if (auto c = ParseColorValue(parts[1])) style.Color = *c;
    if (parts.size() > 2)
        if (auto b = ParseInt(parts[2]); b && (*b == 0 || *b == 1)) style.UseMemoColor = *b == 1;
    if (parts.size() > 3)
        if (auto s = ParseStyleLetters(parts[3])) style.Font.Style = *s;
}

// Writes `value` unless the file already holds it, so an unchanged save
// costs no rewrite of the file.
void WriteIfChanged(platform::IniFile& ini, const std::string& section, const std::string& key,
                    const std::string& value) {
    // The ValueExists test matters when the key is missing and `value` is empty: ReadString would
    // then return the "" default, match, and the key would never be written.
    if (ini.ValueExists(section, key) && ini.ReadString(section, key, "") == value) return;
    ini.WriteString(section, key, value);
}

// Built on first use with the defaults, and changed only by ApplyEditorOptions.
EditorOptions& Current() {
    static EditorOptions options;
    return options;
}

}  // namespace

// Only the look comes from a default TMemoEnvOptions. The view switches keep their member
// initialisers.
EditorOptions::EditorOptions() {
    TakeLook(syntax::TMemoEnvOptions{});
}

// Copies exactly the five look fields. The gutter, line number and word wrap switches have no
// counterpart there and are left as they are.
void EditorOptions::TakeLook(const syntax::TMemoEnvOptions& from) {
    Font = from.Font;
    BackColor = from.BackColor;
    TextStyles = from.TextStyles;
    TabStops = from.TabStops;
    BlockIndent = from.BlockIndent;
}

void EditorOptions::GiveLook(syntax::TMemoEnvOptions& to) const {
    to.Font = Font;
    to.BackColor = BackColor;
    to.TextStyles = TextStyles;
    to.TabStops = TabStops;
    to.BlockIndent = BlockIndent;
}

// The pointer points into TextStyles and is no longer valid once that vector grows or is replaced.
syntax::TTextStyle* EditorOptions::FindStyle(const std::string& name) {
    for (auto& s : TextStyles)
        if (platform::SameTextAscii(s.Name, name)) return &s;
    return nullptr;
}

// The style counts are compared first so the indexed loop stays in range. Styles must match in
// order, and names are compared exactly, unlike FindStyle, which ignores case.
bool operator==(const EditorOptions& a, const EditorOptions& b) {
    if (a.TextStyles.size() != b.TextStyles.size()) return false;
    for (size_t i = 0; i < a.TextStyles.size(); ++i) {
        const auto& x = a.TextStyles[i];
        const auto& y = b.TextStyles[i];
        if (x.Name != y.Name || !(x.Font == y.Font) || x.Color != y.Color ||
            x.UseMemoColor != y.UseMemoColor)
            return false;
    }
    return a.Font == b.Font && a.BackColor == b.BackColor && a.TabStops == b.TabStops &&
           a.BlockIndent == b.BlockIndent && a.GutterVisible == b.GutterVisible &&
           a.GutterWidth == b.GutterWidth && a.LineNumbers == b.LineNumbers &&
           a.WordWrap == b.WordWrap;
}

std::string EditorOptionsPath(const std::string& dataFolder) {
    return platform::JoinPath(dataFolder, "Editor.ini");
}

// The previous value starts at 0, so the first stop must be at least 1. "4, 8,12" passes. "4,4",
// "0", "4,,8" and a trailing comma all fail.
bool IsValidTabStopList(const std::string& list) {
    if (platform::Trim(list).empty()) return true;
    int previous = 0;
    for (std::string_view part : SplitCommas(list)) {
        const auto value = ParseInt(part);
        if (!value || *value <= previous) return false;
        previous = *value;
    }
    return true;
}

EditorOptions LoadEditorOptions(const std::string& iniPath) {
    const platform::IniFile ini(iniPath);
    EditorOptions o;
    const std::string e = kEditorSection;

    // A blank name keeps the default font rather than leaving the editor without one.
    const std::string name = std::string(platform::Trim(ini.ReadString(e, kFontName, o.Font.Name)));
    if (!name.empty()) o.Font.Name = name;
    if (const int size = ini.ReadInteger(e, kFontSize, o.Font.Size);
        size >= kMinFontSize && size <= kMaxFontSize)
        o.Font.Size = size;
    if (auto c = ParseColorValue(ini.ReadString(e, kFontColor, ""))) o.Font.Color = *c;
    if (auto c = ParseColorValue(ini.ReadString(e, kBackColor, ""))) o.BackColor = *c;
    // The default list is passed as the fallback, so a missing key gives the default unchanged,
    // while a present but invalid list is discarded.
    if (const std::string tabs = ini.ReadString(e, kTabStops, o.TabStops); IsValidTabStopList(tabs))
        o.TabStops = tabs;
    if (const int indent = ini.ReadInteger(e, kBlockIndent, o.BlockIndent);
        indent >= 1 && indent <= kMaxBlockIndent)
        o.BlockIndent = indent;
    o.GutterVisible = ini.ReadBool(e, kGutter, o.GutterVisible);
    if (const int width = ini.ReadInteger(e, kGutterWidth, o.GutterWidth);
        width >= 0 && width <= kMaxGutterWidth)
        o.GutterWidth = width;
    o.LineNumbers = ini.ReadBool(e, kLineNumbers, o.LineNumbers);
    o.WordWrap = ini.ReadBool(e, kWordWrap, o.WordWrap);

    // Only styles that already exist in the defaults are looked up, by their names. Keys in the
    // file for other names are ignored, and an empty value leaves the style as it is.
    for (auto& style : o.TextStyles) {
        const std::string value = ini.ReadString(kStylesSection, style.Name, "");
        if (!value.empty()) ReadStyle(value, style);
    }
    return o;
}

// Every key is offered on each save, with switches written as "1" or "0", and each style is keyed
// by its name.
void SaveEditorOptions(const EditorOptions& o, const std::string& iniPath) {
    platform::IniFile ini(iniPath);
    const std::string e = kEditorSection;
    WriteIfChanged(ini, e, kFontName, o.Font.Name);
    WriteIfChanged(ini, e, kFontSize, std::to_string(o.Font.Size));
    WriteIfChanged(ini, e, kFontColor, platform::ColorToText(o.Font.Color));
    WriteIfChanged(ini, e, kBackColor, platform::ColorToText(o.BackColor));
    WriteIfChanged(ini, e, kTabStops, o.TabStops);
    WriteIfChanged(ini, e, kBlockIndent, std::to_string(o.BlockIndent));
    WriteIfChanged(ini, e, kGutter, o.GutterVisible ? "1" : "0");
    WriteIfChanged(ini, e, kGutterWidth, std::to_string(o.GutterWidth));
    WriteIfChanged(ini, e, kLineNumbers, o.LineNumbers ? "1" : "0");
    WriteIfChanged(ini, e, kWordWrap, o.WordWrap ? "1" : "0");
    for (const auto& style : o.TextStyles)
        WriteIfChanged(ini, kStylesSection, style.Name, StyleValue(style));
}

std::optional<TColor> ParseColorText(std::string_view text) {
    return ParseColorValue(text);
}

const EditorOptions& CurrentEditorOptions() {
    return Current();
}

// Current is replaced before Changed() is called, so a listener that reads CurrentEditorOptions()
// sees the new values.
void ApplyEditorOptions(const EditorOptions& options) {
    Current() = options;
    syntax::TMemoEnvOptions& global = syntax::GlobalMemoOptions();
    options.GiveLook(global);
    global.Changed();
}

}  // namespace lumetra::app
