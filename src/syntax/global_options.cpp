/*
 * Holds the editor's global colouring options and notifies listeners when told to. ResetToDefaults
 * builds the default style set through the Style helper, and GlobalMemoOptions returns the single
 * shared instance. Copying copies only the option values: listeners stay with the object they
 * registered on, and a copy starts with none. Nothing here calls Changed() on its own, so code
 * that edits the options must call it.
 */
#include "syntax/global_options.h"

#include <algorithm>
#include <utility>

#include "platform/codepage.h"

namespace lumetra::syntax {

using platform::FontStyle;
using platform::FontStyles;
using namespace platform;  // colour constants

namespace {

// Every default style uses Courier New 10 pt. Styles passing useMemoColor false (BreakPoint, Error
// line, Marked Block, Search Match) show their own back colour instead of the options' background.
TTextStyle Style(const char* name, TColor color, FontStyles style = {}, bool useMemoColor = true,
                 TColor back = clWindow) {
    TTextStyle s;
    s.Name = name;
    s.Font.Name = "Courier New";
    s.Font.Size = 10;
    s.Font.Color = color;
    s.Font.Style = style;
    s.Color = back;
    s.UseMemoColor = useMemoColor;
    return s;
}

}  // namespace

TMemoEnvOptions::TMemoEnvOptions() {
    ResetToDefaults();
}

// listeners_ starts empty here and operator= never touches it, so a copy has no listeners.
TMemoEnvOptions::TMemoEnvOptions(const TMemoEnvOptions& other) {
    *this = other;
}

TMemoEnvOptions& TMemoEnvOptions::operator=(const TMemoEnvOptions& other) {
    Font = other.Font;
    BackColor = other.BackColor;
    TextStyles = other.TextStyles;
    TabStops = other.TabStops;
    BlockIndent = other.BlockIndent;
    return *this;
}

// Restores values only; registered listeners are kept but not told, so callers call Changed()
// afterwards.
void TMemoEnvOptions::ResetToDefaults() {
    Font = FontDesc{};
    Font.Name = "Courier New";
    Font.Size = 10;
    Font.Color = clBlack;
    BackColor = clWindow;
    TabStops = "9,17";
    BlockIndent = 2;
    const FontStyles bold = FontStyle::Bold, italic = FontStyle::Italic,
                     underline = FontStyle::Underline;
    // FindStyle returns the first name match, so the order here decides which of two equally named
    // styles is found.
    TextStyles = {
        Style("Whitespace", clBlack),
        Style("String", clMaroon),
        Style("Comment", clGray, italic),
        Style("Identifier", clBlack),
        Style("Integer", clGreen),
        Style("Float", clGreen),
        Style("Reserved words", clBlue, bold),
        Style("Delimiters", clBlack),
        Style("Defines", clGreen),
        Style("Assembler", clGreen),
        Style("Html tags", clBlue),
        Style("Html params", clBlue),
        Style("Url", clBlue, underline),
        Style("BreakPoint", clWindow, {}, false, clRed),
        Style("Error line", clWindow, {}, false, clMaroon),
        Style("Marked Block", clWhite, {}, false, clNavy),
        Style("Search Match", clLime, {}, false, clBlack),
        Style("Emphasis", clBlack, bold),
        Style("System Variable", clBlue),
        Style("Script Whitespace", clTeal),
        Style("Script Delimiters", clBlack),
        Style("Script Comment", clGray, italic),
        Style("Script String", clMaroon),
        Style("Script Number", clBlue),
        Style("Script ResWord", clBlack, bold),
    };
}

const TTextStyle* TMemoEnvOptions::FindStyle(const std::string& name) const {
    // The comparison ignores ASCII case, so "reserved WORDS" finds "Reserved words".
    for (const auto& s : TextStyles)
        if (SameTextAscii(s.Name, name)) return &s;
    return nullptr;
}

TTextStyle* TMemoEnvOptions::FindStyle(const std::string& name) {
    // The const overload does the search; casting the constness away is valid because this object
    // is non-const here.
    return const_cast<TTextStyle*>(std::as_const(*this).FindStyle(name));
}

void TMemoEnvOptions::AddListener(IGlobalOptionsListener* l) {
    // A duplicate registration is ignored, so each listener is told once per Changed().
    if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end())
        listeners_.push_back(l);
}

void TMemoEnvOptions::RemoveListener(IGlobalOptionsListener* l) {
    // Removing a listener that was never added does nothing.
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
}

void TMemoEnvOptions::Changed() {
    // A listener may unregister while being told; walk a copy.
    auto listeners = listeners_;
    for (auto* l : listeners) l->GlobalOptionsChanged();
}

TMemoEnvOptions& GlobalMemoOptions() {
    // Built with the defaults on the first call and kept for the life of the process; C++ makes
    // that first initialisation thread-safe.
    static TMemoEnvOptions options;
    return options;
}

}  // namespace lumetra::syntax
