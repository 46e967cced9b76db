#pragma once
// The editors' global options as the user sets them: the look every editor
// takes (font, background, the named text styles, tab stops, block indent)
// and the view switches (gutter, line numbers, word wrap). They live in the
// data folder's Editor.ini; applying them updates syntax::GlobalMemoOptions()
// and broadcasts the change, so every parser and every editor follows at
// once.
//
// Reading never fails: a missing file or key gives the default, and a value
// that does not parse (or lies outside its range) gives the default of that
// value alone, so one damaged line costs nothing else.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/color.h"
#include "platform/font_desc.h"
#include "syntax/global_options.h"

namespace lumetra::app {

struct EditorOptions {
    EditorOptions();  // the editors' defaults

    // ---- the look (what TMemoEnvOptions holds) ----
    platform::FontDesc Font;
    platform::TColor BackColor = platform::clWindow;
    std::vector<syntax::TTextStyle> TextStyles;
    std::string TabStops;
    int BlockIndent = 2;

    // ---- the view ----
    bool GutterVisible = true;
    int GutterWidth = 32;  // pixels, widened to fit the line numbers when they are shown
    bool LineNumbers = false;
    bool WordWrap = true;

    // The look taken from / given to the colouring options.
    void TakeLook(const syntax::TMemoEnvOptions& from);
    void GiveLook(syntax::TMemoEnvOptions& to) const;

    // The first style named `name` (ASCII case ignored), or null.
    syntax::TTextStyle* FindStyle(const std::string& name);

    friend bool operator==(const EditorOptions& a, const EditorOptions& b);
};

// Limits of the values a file may give; outside them the default is used.
inline constexpr int kMinFontSize = 1;
inline constexpr int kMaxFontSize = 400;
inline constexpr int kMaxBlockIndent = 64;
inline constexpr int kMaxGutterWidth = 400;

// "<dataFolder>Editor.ini" (`dataFolder` ends with '/').
std::string EditorOptionsPath(const std::string& dataFolder);

EditorOptions LoadEditorOptions(const std::string& iniPath);
// Writes only the keys whose value differs from the file's, so saving
// unchanged options leaves the file alone. EFCreateError when it cannot be
// written.
void SaveEditorOptions(const EditorOptions& options, const std::string& iniPath);

// True when `list` is a tab-stop list the editor takes as it is: positive
// whole numbers in increasing order separated by commas (blanks allowed),
// or empty (a stop every 8 columns).
bool IsValidTabStopList(const std::string& list);

// A colour as Editor.ini writes it: a name ("clMaroon") or "$00BBGGRR";
// nothing for anything else.
std::optional<platform::TColor> ParseColorText(std::string_view text);

// The options in force in this process (the defaults until applied).
const EditorOptions& CurrentEditorOptions();
// Makes `options` the options in force: copies the look into
// syntax::GlobalMemoOptions() and calls its Changed(), which every parser
// and editor listens to.
void ApplyEditorOptions(const EditorOptions& options);

}  // namespace lumetra::app
