/*
 * Tests the editor options kept in an INI file. It covers loading defaults when the file is
 * missing, a full save and load round trip, and saves that keep the user's own lines and leave an
 * unchanged file byte for byte as it was. It also checks that damaged entries fall back one at a
 * time, tests the tab stop and colour text parsers, and applies options to the shared global
 * colouring options. Each fixture test works in a fresh temporary folder whose options path comes
 * from EditorOptionsPath.
 */
#include "app/desktop/editor_options.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/paths.h"
#include "support/temp_dir.h"

namespace lumetra::app {
namespace {

using lumetra::testing::TempDir;
using platform::FontStyle;

class EditorOptionsTest : public ::testing::Test {
  protected:
    // Writes in binary so the loader sees exactly the bytes given; the temporary stream is flushed
    // and closed at the end of the statement.
    void Put(const std::string& content) { std::ofstream(path_, std::ios::binary) << content; }
    std::string Content() const { return platform::ReadFileBytes(path_); }

    TempDir dir_;
    // Declared after dir_ because members are initialised in declaration order, so the folder
    // exists before its path is taken.
    std::string path_ = EditorOptionsPath(dir_.Path());
};

TEST_F(EditorOptionsTest, DefaultsAreTheEditorsDefaults) {
    // Loading a missing file must give the defaults without creating the file, as the last check
    // of this test confirms.
    const EditorOptions o = LoadEditorOptions(path_);  // no file
    EXPECT_EQ(path_, dir_ / "Editor.ini");
    EXPECT_EQ(o.Font.Name, "Courier New");
    EXPECT_EQ(o.Font.Size, 10);
    EXPECT_EQ(o.BackColor, platform::clWindow);
    EXPECT_EQ(o.TabStops, "9,17");
    EXPECT_TRUE(o.GutterVisible);
    EXPECT_EQ(o.GutterWidth, 32);
    EXPECT_FALSE(o.LineNumbers);
    EXPECT_TRUE(o.WordWrap);
    // Only the number of text styles is compared with the syntax module's defaults; their contents
    // are covered by the equality with a default EditorOptions on the next line.
    ASSERT_EQ(o.TextStyles.size(), syntax::TMemoEnvOptions().TextStyles.size());
    EXPECT_TRUE(o == EditorOptions());
    EXPECT_FALSE(platform::FileExists(path_));
}

TEST_F(EditorOptionsTest, EveryValueSurvivesSaveAndLoad) {
    EditorOptions o;
    o.Font.Name = "DejaVu Sans Mono";
    o.Font.Size = 13;
    o.Font.Color = 0x123456;
    o.BackColor = platform::clCream;
    o.TabStops = "4, 8";
    o.BlockIndent = 4;
    o.GutterVisible = false;
    o.GutterWidth = 50;
    o.LineNumbers = true;
    o.WordWrap = false;
    syntax::TTextStyle* comment = o.FindStyle("comment");
    ASSERT_NE(comment, nullptr);
    comment->Font.Color = platform::clRed;
    // Two styles are combined so the saved letters can be checked: bold and strike-out are written
    // as "BS".
    comment->Font.Style = platform::FontStyles(FontStyle::Bold) | FontStyle::StrikeOut;
    comment->Color = 0xABCDEF;
    comment->UseMemoColor = false;
    SaveEditorOptions(o, path_);
    EXPECT_TRUE(LoadEditorOptions(path_) == o);
    // Pins the text form of a style line: the font colour by name, the background as '$' and eight
    // hex digits, then the remaining field and the style letters.
    EXPECT_NE(Content().find("Comment=clRed,$00ABCDEF,0,BS"), std::string::npos) << Content();
}

TEST_F(EditorOptionsTest, SavingUnchangedOptionsLeavesTheFileAlone) {
    Put("; my notes\n[Editor]\nFont Size=12\n");
    EditorOptions o = LoadEditorOptions(path_);
    SaveEditorOptions(o, path_);
    const std::string first = Content();
    // rfind at position 0 only checks that the file still starts with the user's comment and
    // value; the save may add more lines after them.
    EXPECT_EQ(first.rfind("; my notes\n[Editor]\nFont Size=12\n", 0), 0u) << first;
    SaveEditorOptions(o, path_);
    // A second save of the same options must give the same bytes, so nothing is rewritten or
    // reordered once the file holds them.
    EXPECT_EQ(Content(), first);
}

TEST_F(EditorOptionsTest, DamagedValuesFallBackOneByOne) {
    // Each editor value is damaged differently: an empty name, a zero size, an unknown colour
    // name, a colour too long, tab stops that do not increase, a non-number, a word where a flag
    // is wanted and a negative width. Line Numbers and Word Wrap are valid and must be kept.
    Put("[Editor]\n"
        "Font Name=\n"
        "Font Size=0\n"
        "Font Color=clNoSuchColour\n"
        "Background=$1234567890\n"
        "Tab Stops=9,5\n"
        "Block Indent=x\n"
        "Gutter=yes\n"
        "Gutter Width=-3\n"
        "Line Numbers=1\n"
        "Word Wrap=0\n"
        "[Text Styles]\n"
        "Comment=clRed,nonsense,2,BQ\n"
        "String=,,,\n"
        "Url=$00FF00FF\n");
    const EditorOptions o = LoadEditorOptions(path_);
    const EditorOptions d;
    EXPECT_EQ(o.Font.Name, d.Font.Name);
    EXPECT_EQ(o.Font.Size, d.Font.Size);
    EXPECT_EQ(o.Font.Color, d.Font.Color);
    EXPECT_EQ(o.BackColor, d.BackColor);
    EXPECT_EQ(o.TabStops, d.TabStops);
    EXPECT_EQ(o.BlockIndent, d.BlockIndent);
    EXPECT_EQ(o.GutterVisible, d.GutterVisible);
    EXPECT_EQ(o.GutterWidth, d.GutterWidth);
    // The good values next to them are taken.
    EXPECT_TRUE(o.LineNumbers);
    EXPECT_FALSE(o.WordWrap);
    // FindStyle is called on non-const objects, hence the copy of o and the const_cast on d.
    EditorOptions copy = o;
    const syntax::TTextStyle* comment = copy.FindStyle("Comment");
    const syntax::TTextStyle* dComment = const_cast<EditorOptions&>(d).FindStyle("Comment");
    // Fields inside one style line also fall back one by one: the valid clRed is kept while the
    // three unreadable fields take the default style's values.
    EXPECT_EQ(comment->Font.Color, platform::clRed);
    EXPECT_EQ(comment->Color, dComment->Color);
    EXPECT_EQ(comment->UseMemoColor, dComment->UseMemoColor);
    EXPECT_EQ(comment->Font.Style, dComment->Font.Style);
    EXPECT_TRUE(copy.FindStyle("String")->Font ==
                const_cast<EditorOptions&>(d).FindStyle("String")->Font);
    // A line with only its first field sets the font colour; the rest of the style, such as its
    // underline, stays as in the defaults.
    EXPECT_EQ(copy.FindStyle("Url")->Font.Color, 0xFF00FFu);
    EXPECT_TRUE(copy.FindStyle("Url")->Font.Style.Has(FontStyle::Underline));
}

// An empty list is valid. Entries must be positive and strictly increasing, with no empty entries
// and no trailing comma; spaces around entries are allowed.
TEST(EditorOptionsText, TabStopLists) {
    for (const char* good : {"", "9,17", " 4 , 8 ", "1"})
        EXPECT_TRUE(IsValidTabStopList(good)) << good;
    for (const char* bad : {"9,9", "0,4", "-1", "a", "9,,17", "9,17,"})
        EXPECT_FALSE(IsValidTabStopList(bad)) << bad;
}

// An empty optional means the text is no colour. Names are matched ignoring case, and a '$' value
// needs hex digits: "$00102030" is a plain colour, "$FF000005" reads as clWindow, and a top byte
// of 01 is refused.
TEST(EditorOptionsText, Colours) {
    EXPECT_EQ(ParseColorText("clMaroon"), platform::clMaroon);
    EXPECT_EQ(ParseColorText("CLWINDOW"), platform::clWindow);
    EXPECT_EQ(ParseColorText("$00102030"), 0x102030u);
    EXPECT_EQ(ParseColorText("$FF000005"), platform::clWindow);
    EXPECT_FALSE(ParseColorText("$01000000"));
    EXPECT_FALSE(ParseColorText("$"));
    EXPECT_FALSE(ParseColorText("red"));
}

// Applying sets the colouring options and tells their listeners.
TEST(EditorOptionsApply, UpdatesTheGlobalOptionsAndBroadcasts) {
    // Counts notifications so the test can check that one apply sends exactly one broadcast.
    struct Listener : syntax::IGlobalOptionsListener {
        int calls = 0;
        void GlobalOptionsChanged() override { ++calls; }
    } listener;
    // The global options are shared by the whole process, so the test puts the defaults back
    // before it ends.
    syntax::TMemoEnvOptions& global = syntax::GlobalMemoOptions();
    global.AddListener(&listener);
    EditorOptions o;
    o.Font.Size = 15;
    o.TabStops = "4";
    o.LineNumbers = true;
    ApplyEditorOptions(o);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(global.Font.Size, 15);
    EXPECT_EQ(global.TabStops, "4");
    EXPECT_TRUE(CurrentEditorOptions().LineNumbers);
    // Restores the defaults for later tests; the listener is removed afterwards so the global
    // options keep no pointer to this local object.
    ApplyEditorOptions(EditorOptions());
    global.RemoveListener(&listener);
    EXPECT_EQ(global.Font.Size, 10);
}

}  // namespace
}  // namespace lumetra::app
