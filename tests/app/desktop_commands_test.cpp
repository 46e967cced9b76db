/*
 * Checks the tables and settings files behind the desktop's commands. The command table must have
 * unique names, menus may list only those names or "|", and every convert command belongs to the
 * Convert group. Export codes, save filters and bar-style names are mapped in both directions.
 * Window properties, the stored layout and the convert shortcuts are written into a temporary
 * folder and read back.
 */
#include "app/desktop/desktop_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "app/settings.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace lumetra::app {
namespace {

using lumetra::testing::TempDir;

TEST(DesktopCommandsTest, NamesAreUniqueAndMenusNameOnlyCommands) {
    std::set<std::string_view> names;
    for (const CommandEntry& c : MainCommands()) {
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
    }
    for (const MenuEntry& menu : MainMenus()) {
        for (std::string_view entry : menu.entries) {
            // "|" separates menu entries rather than naming a command, so it is the one entry not
            // looked up.
            if (entry != "|") {
                EXPECT_NE(FindCommand(entry), nullptr) << entry;
            }
        }
    }
    for (std::string_view name : kConvertCommandNames) {
        ASSERT_NE(FindCommand(name), nullptr) << name;
        EXPECT_EQ(FindCommand(name)->group, CommandGroup::Convert);
    }
    EXPECT_EQ(FindCommand("NoSuchCommand"), nullptr);
}

TEST(DesktopCommandsTest, DefaultExportFormatCodes) {
    // Codes 0 to 9 each pick a type, and a code outside that range, such as 10 or -1, falls back
    // to HTML.
    const std::pair<int, ExportType> cases[] = {
        {0, ExportType::HTML},  {1, ExportType::PDF},    {2, ExportType::RTF},
        {3, ExportType::Lotus}, {4, ExportType::Bitmap}, {5, ExportType::PNG},
        {6, ExportType::JPG},   {7, ExportType::SVG},    {8, ExportType::QuattroPro},
        {9, ExportType::Excel}, {10, ExportType::HTML},  {-1, ExportType::HTML},
    };
    for (const auto& [code, type] : cases) {
        EXPECT_EQ(ExportTypeOfDefaultFormat(code), type) << code;
    }
    EXPECT_EQ(ConvertCommandName(ExportType::QuattroPro), "ConvertToQuattroPro");
    // A save filter alternates description and pattern parts joined by '|', with several patterns
    // in one part separated by ';'.
    EXPECT_EQ(SaveFilter(ExportType::JPG),
              "JPG Images (*.jpg;*.jpeg)|*.jpg;*.jpeg|All Files (*.*)|*.*");
}

TEST(DesktopCommandsTest, FiltersSplitIntoDescriptionsAndPatterns) {
    // ParseFilter pairs the parts into entries and splits each pattern part on ';'.
    const std::vector<FilterEntry> rtf = ParseFilter(SaveFilter(ExportType::RTF));
    ASSERT_EQ(rtf.size(), 2u);
    EXPECT_EQ(rtf[0].description, "Word Documents (*.doc; *.rtf)");
    EXPECT_EQ(rtf[0].patterns, (std::vector<std::string>{"*.doc", "*.rtf"}));
    EXPECT_EQ(rtf[1].patterns, (std::vector<std::string>{"*.*"}));
    EXPECT_TRUE(ParseFilter("").empty());
    // A description without its patterns is dropped.
    EXPECT_EQ(ParseFilter("A|*.a|B").size(), 1u);
}

TEST(DesktopCommandsTest, LookNamesAreExact) {
    // Names match exactly and with case: "office xp" and the empty name both fall back to the same
    // style as the fifth name.
    EXPECT_EQ(BarStyleFromName("Office 97"), BarStyle::Standard);
    EXPECT_EQ(BarStyleFromName("Office 2000"), BarStyle::Enhanced);
    EXPECT_EQ(BarStyleFromName("Office XP"), BarStyle::Flat);
    EXPECT_EQ(BarStyleFromName("Windows XP"), BarStyle::XP);
    EXPECT_EQ(BarStyleFromName("Office 2003"), BarStyle::Office2003);
    EXPECT_EQ(BarStyleFromName("office xp"), BarStyle::Office2003);
    EXPECT_EQ(BarStyleFromName(""), BarStyle::Office2003);
    // BarStyleName and BarStyleFromName must round-trip every style.
    for (BarStyle s : {BarStyle::Standard, BarStyle::Enhanced, BarStyle::Flat, BarStyle::XP,
                       BarStyle::Office2003}) {
        EXPECT_EQ(BarStyleFromName(BarStyleName(s)), s);
    }
}

TEST(DesktopCommandsTest, WindowPropertiesRoundTrip) {
    TempDir dir;
    // With no properties file in the folder, ReadWindowProperties returns no value rather than
    // defaults.
    EXPECT_FALSE(ReadWindowProperties(dir.Path()).has_value());
    WindowProperties p;
    p.outputAlign = PanelAlign::Bottom;
    p.outputWidth = 300;
    p.outputHeight = 200;
    p.left = 10;
    p.top = 20;
    p.width = 1000;
    p.height = 700;
    p.windowState = 2;
    p.maximizeInputPanel = true;
    p.splitHorizontal = true;
    p.splitVertical = false;
    // Every field set here, including the alignment and the three flags, is written to the folder
    // and read back unchanged.
    WriteWindowProperties(dir.Path(), p);
    const auto back = ReadWindowProperties(dir.Path());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->outputAlign, PanelAlign::Bottom);
    EXPECT_EQ(back->outputWidth, 300);
    EXPECT_EQ(back->outputHeight, 200);
    EXPECT_EQ(back->left, 10);
    EXPECT_EQ(back->top, 20);
    EXPECT_EQ(back->width, 1000);
    EXPECT_EQ(back->height, 700);
    EXPECT_EQ(back->windowState, 2);
    EXPECT_TRUE(back->maximizeInputPanel);
    EXPECT_TRUE(back->splitHorizontal);
    EXPECT_FALSE(back->splitVertical);
}

TEST(DesktopCommandsTest, MissingPropertiesKeepTheDesignedLayout) {
    TempDir dir;
    // Only Width is written under [MainForm]. A file that exists still yields a value, and each
    // key it lacks keeps its default: the output panel on the right, split vertically.
    std::ofstream(dir / "Properties.ini") << "[MainForm]\nWidth=800\n";
    const auto p = ReadWindowProperties(dir.Path());
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->width, 800);
    EXPECT_EQ(p->outputAlign, PanelAlign::Right);
    EXPECT_TRUE(p->splitVertical);
    EXPECT_FALSE(p->splitHorizontal);
}

TEST(DesktopCommandsTest, LayoutRoundTrip) {
    TempDir dir;
    // The layout string is stored and returned verbatim; before any write there is none.
    EXPECT_FALSE(ReadLayout(dir.Path()).has_value());
    WriteLayout(dir.Path(), "AAAA/+==");
    EXPECT_EQ(ReadLayout(dir.Path()), "AAAA/+==");
}

TEST(DesktopCommandsTest, ConvertShortcutsAreReadAndWrittenInTheirOrder) {
    TempDir dir;
    EXPECT_TRUE(ReadConvertShortcuts(dir.Path()).empty());
    // ConvertToPDF is given before ConvertToHTML, yet the file lists them in the command group's
    // order, as the position check shows.
    WriteConvertShortcuts(dir.Path(), {{"ConvertToPDF", "Ctrl+F9"}, {"ConvertToHTML", "F5"}});
    const std::string text = platform::ReadFileBytes(dir / "HotKeys.ini");
    // Every command has its line, in the group's order; no shortcut is an
    // empty value.
    EXPECT_LT(text.find("ConvertToHTML=F5"), text.find("ConvertToPDF=Ctrl+F9"));
    const platform::IniFile ini(dir / "HotKeys.ini");
    // A convert command given no shortcut still has its key, with an empty value.
    EXPECT_TRUE(ini.ValueExists("HotKeys", "ConvertToExcel"));
    EXPECT_EQ(ini.ReadString("HotKeys", "ConvertToExcel", "unset"), "");
    // Reading back returns only the two commands that have shortcuts, in the group's order.
    const std::vector<NamedShortcut> back = ReadConvertShortcuts(dir.Path());
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, "ConvertToHTML");
    EXPECT_EQ(back[0].shortcut, "F5");
    EXPECT_EQ(back[1].name, "ConvertToPDF");
    EXPECT_EQ(back[1].shortcut, "Ctrl+F9");
}

}  // namespace
}  // namespace lumetra::app
