/*
 * Checks how the desktop reads its command-line arguments: the first decides whether a command
 * runs, the second picks which one, and the third names the file. RecognizeCommandLine builds the
 * request, and DecideCommandLineAction gates it on two flags that, by the test's name, describe
 * the file. RestoresStoredLayout and MainCaption cover the startup layout and the window title.
 */
#include "app/desktop/command_line.h"

#include <gtest/gtest.h>

namespace lumetra::app {
namespace {

using Args = std::vector<std::string>;

TEST(RecognizeCommandLineTest, ModeEnablesAndActionPicksTheCommand) {
    struct Case {
        const char* name;
        Args args;
        bool enabled;
        CommandLineAction kind;
        const char* action;
        const char* file;
    };
    using A = CommandLineAction;
    // A blank first argument, or "ide" in any case and padded with spaces, disables the request,
    // while "IDEA" enables it because the whole word must match. "print" and "indent" likewise
    // match only whole, after trimming, in any case, and every other action, none included, falls
    // back to DefaultExport. The action keeps its case once trimmed, and the file loses spaces,
    // tabs and line ends at both ends.
    const Case cases[] = {
        {"NoArgs", {}, false, A::None, "", ""},
        {"BlankMode", {"  \t", "Print", "/src/a.cpp"}, false, A::None, "", ""},
        {"Ide", {"IDE", "Print", "/src/a.cpp"}, false, A::None, "", ""},
        {"IdeAnyCase", {" ide ", "Indent", "/src/a.cpp"}, false, A::None, "", ""},
        {"Print", {"X", "Print", "/src/a.cpp"}, true, A::Print, "Print", "/src/a.cpp"},
        {"PrintAnyCase", {"X", " pRINT ", "a.cpp"}, true, A::Print, "pRINT", "a.cpp"},
        {"Indent", {"X", "INDENT", "a.cpp"}, true, A::Indent, "INDENT", "a.cpp"},
        {"OtherWord", {"X", "Convert", "a.cpp"}, true, A::DefaultExport, "Convert", "a.cpp"},
        {"PrefixIsNotPrint", {"X", "Printer", "a.cpp"}, true, A::DefaultExport, "Printer", "a.cpp"},
        {"ModeOnly", {"X"}, true, A::DefaultExport, "", ""},
        {"NoFile", {"X", "Print"}, true, A::Print, "Print", ""},
        {"FileTrimmed",
         {"IDEA", "x", "\t/my dir/a b.cpp \r\n"},
         true,
         A::DefaultExport,
         "x",
         "/my dir/a b.cpp"},
        {"ExtraArgsIgnored", {"X", "Indent", "a.cpp", "more"}, true, A::Indent, "Indent", "a.cpp"},
    };
    for (const Case& c : cases) {
        const CommandLineRequest r = RecognizeCommandLine(c.args);
        EXPECT_EQ(r.Enabled, c.enabled) << c.name;
        EXPECT_EQ(r.Kind, c.kind) << c.name;
        EXPECT_EQ(r.Action, c.action) << c.name;
        EXPECT_EQ(r.File, c.file) << c.name;
    }
}

TEST(DecideCommandLineActionTest, RunsOnlyForAnExistingNonEmptyFile) {
    using A = CommandLineAction;
    const CommandLineRequest indent = RecognizeCommandLine({"X", "Indent", "a.cpp"});
    // The request's kind passes through only when the second argument is true and the third false;
    // any other pair gives None.
    EXPECT_EQ(DecideCommandLineAction(indent, true, false), A::Indent);
    EXPECT_EQ(DecideCommandLineAction(indent, false, false), A::None);
    EXPECT_EQ(DecideCommandLineAction(indent, true, true), A::None);

    EXPECT_EQ(DecideCommandLineAction(RecognizeCommandLine({"X", "print", "a"}), true, false),
              A::Print);
    // An empty action still gives DefaultExport.
    EXPECT_EQ(DecideCommandLineAction(RecognizeCommandLine({"X", "", "a"}), true, false),
              A::DefaultExport);
    // A disabled request stays None even when both flags allow a run.
    EXPECT_EQ(DecideCommandLineAction(RecognizeCommandLine({"IDE", "Print", "a"}), true, false),
              A::None);
    EXPECT_EQ(DecideCommandLineAction(RecognizeCommandLine({}), true, false), A::None);
}

TEST(RestoresStoredLayoutTest, OnlyWithoutAFirstArgument) {
    // The layout is restored only when the first argument is missing or blank; "IDE" counts as
    // present here, although RecognizeCommandLine treats it as disabling.
    EXPECT_TRUE(RestoresStoredLayout({}));
    EXPECT_TRUE(RestoresStoredLayout({""}));
    EXPECT_TRUE(RestoresStoredLayout({" \t", "Print", "a.cpp"}));
    EXPECT_FALSE(RestoresStoredLayout({"IDE"}));
    EXPECT_FALSE(RestoresStoredLayout({"X", "Print", "a.cpp"}));
}

TEST(MainCaptionTest, NamesTheLoadedFile) {
    // With a file loaded, the caption gains " - [path]" with the path unchanged.
    EXPECT_EQ(MainCaption(), "Lumetra v1.0.0");
    EXPECT_EQ(MainCaption("/src/my file.cpp"), "Lumetra v1.0.0 - [/src/my file.cpp]");
}

}  // namespace
}  // namespace lumetra::app
