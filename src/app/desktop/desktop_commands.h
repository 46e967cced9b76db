#pragma once
// The desktop window's fixed tables, without widgets: every command with its
// caption, shortcut and look, the format codes of the convert commands, the
// file dialogs' filters, the texts of its questions, the looks it offers,
// and the settings files it alone keeps (Layout.ini, Properties.ini,
// HotKeys.ini). The window builds itself from these tables, and its tests
// check it against them.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/export/batch_export.h"
#include "app/user_messages.h"

namespace lumetra::app {

// What a command belongs to, for enabling: the edit commands that would
// change an editor's text follow the focus; convert and indent commands wait
// while an external tool runs.
enum class CommandGroup { Other, EditChanging, EditReading, Convert, Indent, Panel };

struct CommandEntry {
    std::string_view name;     // the component name, also the action's object name
    std::string_view caption;  // '&' marks the access key
    // In the toolkit's portable notation ("Shift+Ctrl+Z"); empty for none.
    std::string_view shortcut;
    CommandGroup group = CommandGroup::Other;
    bool bold = false;       // caption drawn at weight 700
    bool checkable = false;  // a check button that stays down
};

// Every command of the main window, in the order of the designed table.
std::span<const CommandEntry> MainCommands();
// The command named `name` (exact), or nullptr.
const CommandEntry* FindCommand(std::string_view name);

// The menus: each entry is a command name, or "|" for a separator.
struct MenuEntry {
    std::string_view name;  // object name of the menu
    std::string_view caption;
    std::vector<std::string_view> entries;
};
std::span<const MenuEntry> MainMenus();

// ---- convert commands and format codes ----------------------------------

// The command that the code of Default Export Format runs: 0 HTML, 1 PDF,
// 2 RTF, 3 Lotus, 4 Bitmap, 5 PNG, 6 JPG, 7 SVG, 8 QuattroPro, 9 Excel; any
// other code runs HTML.
ExportType ExportTypeOfDefaultFormat(int code);
// The convert command's component name for a format ("ConvertToPDF").
std::string_view ConvertCommandName(ExportType type);

// The save dialog's filter of each format, and the default one of both
// file dialogs; in the "Description|patterns|Description|patterns" form.
inline constexpr std::string_view kCppFilesFilter =
    "C++ Files (*.cpp;*.h;*.c;*.hpp;*.cxx;*.hxx;*.inc)|*.cpp;*.h;*.c;*.hpp;*.cxx;*.hxx;*.inc|"
    "All Files (*.*)|*.*";
inline constexpr std::string_view kCppDocumentsFilter =
    "C++ Documents (*.cpp;*.h;*.c;*.hpp;*.cxx;*.hxx;*.inc)|*.cpp;*.h;*.c;*.hpp;*.cxx;*.hxx;*.inc|"
    "All Files (*.*)|*.*";
inline constexpr std::string_view kHtmlDocumentsFilter =
    "HTML Documents (*.htm*;*.php;*.asp*;*.shtm*)|*.htm*;*.php;*.asp*;*.shtm*|All Files (*.*)|*.*";
std::string_view SaveFilter(ExportType type);

struct FilterEntry {
    std::string description;
    std::vector<std::string> patterns;
};
// "A|*.a;*.b|B|*" as its entries.
std::vector<FilterEntry> ParseFilter(std::string_view filter);

// ---- texts ----------------------------------------------------------------

inline const UserMessage kReadOnlyMessage{
    MessageIcon::Information, "Output is read-only!",
    "The Output Panel's editor is read-only.\r\n\r\nThe Lumetra is not an IDE/Editor.\r\n\r\n"
    "After indenting your code (or converting it to html), you should save it and then open it "
    "in your favorite IDE/editor."};
inline const UserMessage kSaveModifiedQuestion{
    MessageIcon::Question, "Save this file?",
    "This file has been modified, would you like to save it before?"};
inline const UserMessage kClearContentQuestion{
    MessageIcon::Question, "Clear Content?", "Would you like to clear the editor content before?"};

// ---- looks ----------------------------------------------------------------

enum class BarStyle { Standard, Enhanced, Flat, XP, Office2003 };
// The look of a Look And Feel name (exact, case-sensitive); any other text
// is Office 2003.
BarStyle BarStyleFromName(std::string_view name);
std::string_view BarStyleName(BarStyle style);

// ---- settings files of the window ---------------------------------------

// Layout.ini: the toolbars' and docks' layout as the toolkit saves it,
// kept as text (the toolkit's bytes in base64). nullopt when the file does
// not exist or holds no layout.
std::optional<std::string> ReadLayout(const std::string& dataFolder);
void WriteLayout(const std::string& dataFolder, const std::string& layout);  // EFCreateError

// Properties.ini: the window and panel layout that survives a restart.
enum class PanelAlign { Right, Bottom };
struct WindowProperties {
    PanelAlign outputAlign = PanelAlign::Right;  // JzOutput.Align
    int outputWidth = 0;                         // JzOutput.Width
    int outputHeight = 0;                        // JzOutput.Height
    int left = 0, top = 0, width = 0, height = 0;
    int windowState = 0;              // 0 normal, 1 minimized, 2 maximized
    bool maximizeInputPanel = false;  // MaximizeInputPanel2.Down
    bool splitHorizontal = false;     // SplitHorizontal.Down
    bool splitVertical = true;        // SplitVertical.Down
};
// nullopt when the file does not exist; missing keys keep the defaults.
std::optional<WindowProperties> ReadWindowProperties(const std::string& dataFolder);
void WriteWindowProperties(const std::string& dataFolder, const WindowProperties& properties);

// HotKeys.ini: the convert commands' shortcuts, in the order of
// kConvertCommandNames. ReadConvertShortcuts gives, for each command whose
// value is set and not empty, its name and text; an absent file gives none.
struct NamedShortcut {
    std::string name;
    std::string shortcut;
};
std::vector<NamedShortcut> ReadConvertShortcuts(const std::string& dataFolder);
// Writes every command's value (an empty text for none). EFCreateError.
void WriteConvertShortcuts(const std::string& dataFolder,
                           const std::vector<NamedShortcut>& shortcuts);

}  // namespace lumetra::app
