/*
 * Holds the desktop window's fixed tables and the lookups over them. The tables are the commands,
 * with captions and default shortcuts; the menus, which list those commands by name; and one row
 * per export format. Lookups scan linearly and fall back to the HTML row or the Office 2003 style
 * when nothing matches. The rest reads and writes the window's stored state in the data folder's
 * ini files. Each reader returns nothing, or leaves defaults in place, when its file or key is
 * absent. Each writer uses the same sections, keys and value forms that its reader parses.
 */
#include "app/desktop/desktop_commands.h"

#include <array>

#include "app/settings.h"
#include "platform/codepage.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace lumetra::app {

namespace {

using G = CommandGroup;

// Each command gives its name, a caption with & before the access key, default shortcut text, a
// group, and two flags. Entries that list fewer fields take CommandEntry's defaults for the rest.
// Names are unique, while ExportSingleFile and ConvertToHTML both carry F5.
constexpr CommandEntry kCommands[] = {
    {"ExportSingleFile", "Con&vert", "F5", G::Convert, true},
    {"ConvertToHTML", "Convert To &HTML", "F5", G::Convert, true},
    {"ConvertToPDF", "Convert To &PDF", "", G::Convert},
    {"ConvertToRTF", "Convert To &RTF", "", G::Convert},
    {"ConvertToLotus", "Convert To &Lotus", "", G::Convert},
    {"ConvertToBitmap", "Convert To &Bitmap", "", G::Convert},
    {"ConvertToPNG", "Convert To &PNG", "", G::Convert},
    {"ConvertToJPG", "Convert To &JPG", "", G::Convert},
    {"ConvertToSVG", "Convert To &SVG", "", G::Convert},
    {"ConvertToQuattroPro", "Convert To &QuattroPro", "", G::Convert},
    {"ConvertToExcel", "Convert To &Excel", "", G::Convert},
    {"IndentCode", "&Indent", "F6", G::Indent, true},
    {"ConfigureSourceCodeFormatter", "Code &Formatting Options", "Ctrl+F8"},
    {"PageSetup", "Page Se&tup", "Shift+Ctrl+P"},
    {"PrintPreview", "Print P&review", "Ctrl+Alt+P"},
    {"Design", "&Print", "", G::Other, true},
    {"Print", "&Print", "Ctrl+P"},
    {"ToogleFocus", "&Toogle Focus", "F4"},
    {"MinimizeToSystemTray", "&Minimize To SystemTray", "Esc"},
    {"CloseThisFile", "&Close File", "Ctrl+W"},
    {"ExitBtn", "E&xit", "Alt+X"},
    {"Undo", "&Undo", "Ctrl+Z", G::EditChanging},
    {"Redo", "&Redo", "Shift+Ctrl+Z", G::EditChanging},
    {"Cut", "C&ut", "Ctrl+X", G::EditChanging},
    {"CopyBtn", "&Copy", "Ctrl+C", G::EditReading},
    {"Paste", "&Paste", "Ctrl+V", G::EditChanging},
    {"SelectAll", "&Select All", "Ctrl+A", G::EditReading},
    {"Delete", "&Delete", "Del", G::EditChanging},
    {"Find", "&Find", "Ctrl+F", G::EditReading},
    {"FindNext", "Find &Next", "F3", G::EditReading},
    {"Replace", "&Replace", "Ctrl+H", G::EditChanging},
    {"OpenFile", "&Open File", "Shift+Ctrl+O"},
    {"SaveFile", "&Save File", "Ctrl+S"},
    {"PasteFromClipBoard", "&Paste From Clipboard", ""},
    {"SaveOutput", "&Save Output", "Shift+Ctrl+S"},
    {"Preview", "&Preview", ""},
    {"MaximizeInputPanel", "&Maximize Input Panel", "", G::Panel},
    {"MaximizeInputPanel2", "&Maximize Input Panel", "F11", G::Panel, false, true},
    {"SplitVertical", "Split &Vertically", "", G::Panel, false, true},
    {"SplitHorizontal", "Split &Horizontally", "", G::Panel, false, true},
    {"AddFile", "&Add File(s)", "Ins"},
    {"DeleteFileBtn", "&Delete File(s)", "Del"},
    {"EditSelectedItem", "&Edit Selected Item", "Ctrl+Return"},
    {"Options", "&Options", "F8"},
    {"EditorOptions", "&Editor Options", "Shift+F8"},
    {"HomePage", "Lumetra &Home Page", ""},
    {"CheckForUpdates", "&Check For Updates", ""},
    {"TechnicalSupport", "Technical &Support", ""},
    {"AboutBtn", "&About", ""},
};

// One export format: the code ExportTypeOfDefaultFormat maps from, its type, the command that
// converts to it, and its save-dialog filter.
struct FormatRow {
    int defaultCode;
    ExportType type;
    std::string_view command;
    std::string_view filter;
};

// Codes run 0 to 9 in table order and each type appears once. Filters alternate a description and
// a pattern list between bars, with semicolons between patterns, which is the shape ParseFilter
// splits.
constexpr FormatRow kFormats[] = {
    {0, ExportType::HTML, "ConvertToHTML", kHtmlDocumentsFilter},
    {1, ExportType::PDF, "ConvertToPDF", "PDF Documents (*.pdf)|*.pdf|All Files (*.*)|*.*"},
    {2, ExportType::RTF, "ConvertToRTF",
     "Word Documents (*.doc; *.rtf)|*.doc; *.rtf|All Files (*.*)|*.*"},
    {3, ExportType::Lotus, "ConvertToLotus", "Lotus Documents (*.wk1)|*.wk1|All Files (*.*)|*.*"},
    {4, ExportType::Bitmap, "ConvertToBitmap", "Bitmaps (*.bmp)|*.bmp|All Files (*.*)|*.*"},
    {5, ExportType::PNG, "ConvertToPNG", "PNG Images (*.png)|*.png|All Files (*.*)|*.*"},
    {6, ExportType::JPG, "ConvertToJPG",
     "JPG Images (*.jpg;*.jpeg)|*.jpg;*.jpeg|All Files (*.*)|*.*"},
    {7, ExportType::SVG, "ConvertToSVG", "SVG Documents (*.svg)|*.svg|All Files (*.*)|*.*"},
    {8, ExportType::QuattroPro, "ConvertToQuattroPro",
     "QuattroPro Documents (*.wb1)|*.wb1|All Files (*.*)|*.*"},
    {9, ExportType::Excel, "ConvertToExcel", "Excel Documents (*.xls)|*.xls|All Files (*.*)|*.*"},
};

const FormatRow& RowOf(ExportType type) {
    for (const FormatRow& row : kFormats) {
        if (row.type == type) return row;
    }
    // A type without a row gets the HTML row, so ConvertCommandName and SaveFilter answer with
    // HTML's command and filter for it.
    return kFormats[0];
}

// Layout.ini and Properties.ini are ours alone; their sections name the
// component whose properties they hold.
constexpr const char* kLayoutSection = "Layout";
constexpr const char* kLayoutKey = "State";

std::string FileOf(const std::string& dataFolder, std::string_view name) {
    return platform::JoinPath(dataFolder, std::string(name));
}

}  // namespace

// The span views the static table itself, so it stays valid for the whole run.
std::span<const CommandEntry> MainCommands() {
    return kCommands;
}

// Linear scan with exact, case-sensitive comparison; it returns nullptr when no entry has that
// name, for example "copybtn".
const CommandEntry* FindCommand(std::string_view name) {
    for (const CommandEntry& c : kCommands) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

// Built once, on the first call, in a function-local static, so the returned span stays valid.
// Each item other than "|" names an entry in kCommands. "|" marks a separator, and FindCommand
// returns nullptr for it.
std::span<const MenuEntry> MainMenus() {
    static const std::array<MenuEntry, 6> menus = {{
        {"FileMenu",
         "&File",
         {"ExportSingleFile", "IndentCode", "|", "PageSetup", "PrintPreview", "Print",
          "ToogleFocus", "|", "MinimizeToSystemTray", "CloseThisFile", "ExitBtn"}},
        {"EditMenu",
         "&Edit",
         {"Undo", "Redo", "|", "Cut", "CopyBtn", "Paste", "|", "SelectAll", "|", "Delete", "|",
          "Find", "FindNext", "|", "Replace"}},
        {"SingleFileMenu",
         "&Single File",
         {"OpenFile", "SaveFile", "PasteFromClipBoard", "|", "SaveOutput", "|",
          "MaximizeInputPanel"}},
        {"MultipleFilesMenu",
         "&Multiple Files",
         {"AddFile", "DeleteFileBtn", "|", "EditSelectedItem"}},
        {"ToolsMenu", "&Tools", {"Options", "EditorOptions", "ConfigureSourceCodeFormatter"}},
        {"HelpMenu", "&Help", {"HomePage", "CheckForUpdates", "TechnicalSupport", "|", "AboutBtn"}},
    }};
    return menus;
}

ExportType ExportTypeOfDefaultFormat(int code) {
    for (const FormatRow& row : kFormats) {
        if (row.defaultCode == code) return row.type;
    }
    // Any code outside 0 to 9, such as -1 or 10, falls back to HTML, the format of code 0.
    return ExportType::HTML;
}

std::string_view ConvertCommandName(ExportType type) {
    return RowOf(type).command;
}

std::string_view SaveFilter(ExportType type) {
    return RowOf(type).filter;
}

// Splits a dialog filter into description and pattern pairs: first on every bar, then each pattern
// list on semicolons with trimming. For "Word Documents (*.doc; *.rtf)|*.doc; *.rtf|All Files
// (*.*)|*.*" the four parts give two entries, and the first has the patterns "*.doc" and "*.rtf".
std::vector<FilterEntry> ParseFilter(std::string_view filter) {
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t bar = filter.find('|');
        // substr with npos takes the rest, so the last part is kept. A trailing bar adds an empty
        // final part, and an empty filter yields one empty part.
        parts.push_back(filter.substr(0, bar));
        if (bar == std::string_view::npos) break;
        filter.remove_prefix(bar + 1);
    }
    std::vector<FilterEntry> entries;
    // Parts are taken in pairs, and an odd last part has no pattern list and is dropped, so "" or
    // "Text" gives no entries.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        FilterEntry entry{std::string(parts[i]), {}};
        std::string_view patterns = parts[i + 1];
        while (!patterns.empty()) {
            const std::size_t semicolon = patterns.find(';');
            const std::string_view p = platform::Trim(patterns.substr(0, semicolon));
            // Empty segments, as in "*.a;;*.b" or a trailing semicolon, add no pattern.
            if (!p.empty()) entry.patterns.emplace_back(p);
            if (semicolon == std::string_view::npos) break;
            patterns.remove_prefix(semicolon + 1);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

BarStyle BarStyleFromName(std::string_view name) {
    if (name == "Office 97") return BarStyle::Standard;
    if (name == "Office 2000") return BarStyle::Enhanced;
    if (name == "Office XP") return BarStyle::Flat;
    if (name == "Windows XP") return BarStyle::XP;
    // Matching is exact and case-sensitive, so an unknown or empty name, like "office xp", gives
    // Office2003, the same as "Office 2003".
    return BarStyle::Office2003;
}

std::string_view BarStyleName(BarStyle style) {
    switch (style) {
        case BarStyle::Standard:
            return "Office 97";
        case BarStyle::Enhanced:
            return "Office 2000";
        case BarStyle::Flat:
            return "Office XP";
        case BarStyle::XP:
            return "Windows XP";
        case BarStyle::Office2003:
            break;
    }
    // Office2003 breaks out of the switch and gets the name below it. BarStyleFromName reads each
    // name returned here back to the same style.
    return "Office 2003";
}

std::optional<std::string> ReadLayout(const std::string& dataFolder) {
    const std::string path = FileOf(dataFolder, data_files::kLayoutIni);
    if (!platform::FileExists(path)) return std::nullopt;
    const std::string state =
        platform::IniFile(path).ReadString(kLayoutSection, kLayoutKey, std::string());
    // A missing file, a missing key and an empty value all give nullopt, so the caller cannot tell
    // them apart.
    if (state.empty()) return std::nullopt;
    return state;
}

void WriteLayout(const std::string& dataFolder, const std::string& layout) {
    platform::IniFile(FileOf(dataFolder, data_files::kLayoutIni))
        .WriteString(kLayoutSection, kLayoutKey, layout);
}

// Starts from WindowProperties' own defaults and overwrites only the keys present in the file; a
// missing file gives nullopt rather than those defaults.
std::optional<WindowProperties> ReadWindowProperties(const std::string& dataFolder) {
    const std::string path = FileOf(dataFolder, data_files::kPropertiesIni);
    if (!platform::FileExists(path)) return std::nullopt;
    const platform::IniFile ini(path);
    WindowProperties p;
    // Only "alBottom", in any letter case, selects Bottom. The default "alRight" used for a
    // missing key, and any other value, give Right.
    p.outputAlign =
        platform::SameTextAscii(ini.ReadString("JzOutput", "Align", "alRight"), "alBottom")
            ? PanelAlign::Bottom
            : PanelAlign::Right;
    p.outputWidth = ini.ReadInteger("JzOutput", "Width", p.outputWidth);
    p.outputHeight = ini.ReadInteger("JzOutput", "Height", p.outputHeight);
    p.left = ini.ReadInteger("MainForm", "Left", p.left);
    p.top = ini.ReadInteger("MainForm", "Top", p.top);
    p.width = ini.ReadInteger("MainForm", "Width", p.width);
    p.height = ini.ReadInteger("MainForm", "Height", p.height);
    p.windowState = ini.ReadInteger("MainForm", "WindowState", p.windowState);
    p.maximizeInputPanel = ini.ReadBool("MaximizeInputPanel2", "Down", p.maximizeInputPanel);
    p.splitHorizontal = ini.ReadBool("SplitHorizontal", "Down", p.splitHorizontal);
    p.splitVertical = ini.ReadBool("SplitVertical", "Down", p.splitVertical);
    return p;
}

// Writes every field, using the "alBottom" or "alRight" words ReadWindowProperties parses, so a
// later read returns these values.
void WriteWindowProperties(const std::string& dataFolder, const WindowProperties& p) {
    platform::IniFile ini(FileOf(dataFolder, data_files::kPropertiesIni));
    ini.WriteString("JzOutput", "Align",
                    p.outputAlign == PanelAlign::Bottom ? "alBottom" : "alRight");
    ini.WriteInteger("JzOutput", "Height", p.outputHeight);
    ini.WriteInteger("JzOutput", "Width", p.outputWidth);
    ini.WriteInteger("MainForm", "Height", p.height);
    ini.WriteInteger("MainForm", "Left", p.left);
    ini.WriteInteger("MainForm", "Top", p.top);
    ini.WriteInteger("MainForm", "Width", p.width);
    ini.WriteInteger("MainForm", "WindowState", p.windowState);
    ini.WriteBool("MaximizeInputPanel2", "Down", p.maximizeInputPanel);
    ini.WriteBool("SplitHorizontal", "Down", p.splitHorizontal);
    ini.WriteBool("SplitVertical", "Down", p.splitVertical);
}

std::vector<NamedShortcut> ReadConvertShortcuts(const std::string& dataFolder) {
    const std::string path = FileOf(dataFolder, data_files::kHotKeysIni);
    std::vector<NamedShortcut> shortcuts;
    if (!platform::FileExists(path)) return shortcuts;
    const platform::IniFile ini(path);
    // Only names in kConvertCommandNames are read, so other keys in the section are ignored. Names
    // whose value is empty or missing are left out of the result.
    for (std::string_view name : kConvertCommandNames) {
        std::string text =
            ini.ReadString(std::string(kHotKeysSection), std::string(name), std::string());
        if (!text.empty()) shortcuts.push_back({std::string(name), std::move(text)});
    }
    return shortcuts;
}

void WriteConvertShortcuts(const std::string& dataFolder,
                           const std::vector<NamedShortcut>& shortcuts) {
    platform::IniFile ini(FileOf(dataFolder, data_files::kHotKeysIni));
    for (std::string_view name : kConvertCommandNames) {
        std::string text;
        // There is no break, so when several entries share a name the last one wins. Names absent
        // from shortcuts are written as empty values, which ReadConvertShortcuts then skips;
        // entries whose names are not in kConvertCommandNames are never written.
        for (const NamedShortcut& s : shortcuts) {
            if (s.name == name) text = s.shortcut;
        }
        ini.WriteString(std::string(kHotKeysSection), std::string(name), text);
    }
}

}  // namespace lumetra::app
