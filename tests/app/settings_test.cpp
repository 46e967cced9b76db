/*
 * Tests Options, which reads and writes an INI file named Options.ini in a data folder, and
 * GetDefaultConfigName, which reads one key from such a file. Each OptionsTest gets a fresh
 * temporary folder and an Options bound to it. Put writes the file behind that Options' back and
 * Content reads it back byte for byte, so tests check both what the getters parse and exactly what
 * the setters write. Warnings about unreadable values collect outside any single Options and are
 * drained by TakeSettingsWarnings, so a test empties them before it counts them. The data-folder
 * lookup runs in a death-test child so its environment variable stays there.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "platform/error.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace lumetra::app {
namespace {

using lumetra::testing::TempDir;

// Member order matters: dir_ is declared before options_, so the folder exists and has its path
// when options_ is built from it.
class OptionsTest : public ::testing::Test {
  protected:
    // Binary mode lets a "\r\n" in the test string reach the disk unchanged; the temporary stream
    // is flushed and closed at the end of the statement, before anything reads the file.
    void Put(const std::string& content) {
        std::ofstream(dir_ / "Options.ini", std::ios::binary) << content;
    }
    // Raw bytes, so line endings and blank lines can be compared exactly.
    std::string Content() const { return platform::ReadFileBytes(dir_ / "Options.ini"); }

    TempDir dir_;
    Options options_{dir_.Path()};
};

TEST_F(OptionsTest, LivesInTheDataFolder) {
    EXPECT_EQ(options_.FileName(), dir_ / "Options.ini");
    // A trailing slash on the folder must not double the separator in the file name.
    EXPECT_EQ(Options(dir_.Path() + "/").FileName(), dir_ / "Options.ini");
}

// The value each getter gives when its key is absent or unreadable; both the missing-file and the
// bad-value tests go through this one list.
void ExpectDefaults(const Options& o) {
    EXPECT_FALSE(o.StartMinimized());
    EXPECT_EQ(o.LastTab(), 0);
    EXPECT_EQ(o.ActivationHotKey(), "Ctrl+$");
    EXPECT_EQ(o.IndentHotKey(), "Ctrl+*");
    EXPECT_EQ(o.ConvertHotKey(), "Alt+*");
    EXPECT_EQ(o.DefaultConfig(), "");
    EXPECT_EQ(o.DefaultExportFormat(), 0);
    EXPECT_FALSE(o.ShowSetupDialog());
    EXPECT_FALSE(o.OpenAfterExport());
    EXPECT_EQ(o.PdfPageWidth(), 750);
    EXPECT_EQ(o.PdfPageHeight(), 800);
    EXPECT_EQ(o.LookAndFeel(), "Office 2003");
}

TEST_F(OptionsTest, MissingFileGivesEveryDefault) {
    ExpectDefaults(options_);
    // Every getter has already run above, and still no file was created.
    EXPECT_FALSE(options_.FileExists());
    EXPECT_FALSE(options_.HasGeneralSection());
}

TEST_F(OptionsTest, UnparsableNumbersReadAsTheirDefaultsWithOneWarningEach) {
    (void)TakeSettingsWarnings();
    Put("[General]\nStart Minimized=yes\nLast Tab=one\nDefault Export Format=\n"
        "Show Setup Dialog=on\nOpen After Export=1x\nPDF Page Width=750px\n"
        "PDF Page Height=8e2\n");
    // Default Export Format is blank and so counts as missing; it is the one bad-looking key with
    // no warning below.
    ExpectDefaults(options_);
    EXPECT_TRUE(options_.HasGeneralSection());
    // Each named with its file, key and value; an empty value is no value.
    const std::string file = "\"" + options_.FileName() + "\", [General] ";
    // Booleans take only 1 and 0, and numbers must be plain whole numbers, so 8e2 is refused
    // though it means 800; the warnings come in the file's key order.
    const std::vector<std::string> expected = {
        file + "Start Minimized: \"yes\" is not 1 (yes) or 0 (no); 0 is used instead",
        file + "Last Tab: \"one\" is not a whole number; 0 is used instead",
        file + "Show Setup Dialog: \"on\" is not 1 (yes) or 0 (no); 0 is used instead",
        file + "Open After Export: \"1x\" is not 1 (yes) or 0 (no); 0 is used instead",
        file + "PDF Page Width: \"750px\" is not a whole number; 750 is used instead",
        file + "PDF Page Height: \"8e2\" is not a whole number; 800 is used instead",
    };
    EXPECT_EQ(TakeSettingsWarnings(), expected);
    // Once a run, however often the values are read again.
    ExpectDefaults(options_);
    EXPECT_TRUE(TakeSettingsWarnings().empty());
    // A value read well, or one equal to its default, says nothing.
    Put("[General]\nLast Tab=0\nPDF Page Width=$2EE\nPDF Page Height=801\nStart Minimized=1\n");
    // Put replaced the file under the same Options and the new values show, so reads are not
    // cached between calls.
    EXPECT_EQ(options_.LastTab(), 0);
    EXPECT_EQ(options_.PdfPageWidth(), 750);
    EXPECT_EQ(options_.PdfPageHeight(), 801);
    EXPECT_TRUE(options_.StartMinimized());
    EXPECT_TRUE(TakeSettingsWarnings().empty());
}

TEST_F(OptionsTest, EverySettingRoundTripsUnderItsOwnKey) {
    // Setting OpenAfterExport to false still writes its key as 0 below, so a default is written
    // out, not left out.
    options_.SetStartMinimized(true);
    options_.SetLastTab(1);
    options_.SetWindowsState(2);
    options_.SetActivationHotKey("Ctrl+Shift+A");
    options_.SetIndentHotKey("Ctrl+F6");
    options_.SetConvertHotKey("Alt+F5");
    options_.SetDefaultConfig("my style");
    options_.SetDefaultExportFormat(9);
    options_.SetShowSetupDialog(true);
    options_.SetOpenAfterExport(false);
    options_.SetPdfPageWidth(1000);
    options_.SetPdfPageHeight(1200);
    options_.SetLookAndFeel("Office XP");

    // The key names and the "1"/"0" booleans are what other tools read.
    EXPECT_EQ(Content(),
              "[General]\n"
              "Start Minimized=1\n"
              "Last Tab=1\n"
              "Windows State=2\n"
              "Activation HotKey=Ctrl+Shift+A\n"
              "Indent HotKey=Ctrl+F6\n"
              "Convert HotKey=Alt+F5\n"
              "Default Config=my style\n"
              "Default Export Format=9\n"
              "Show Setup Dialog=1\n"
              "Open After Export=0\n"
              "PDF Page Width=1000\n"
              "PDF Page Height=1200\n"
              "\n"
              "[Layout]\n"
              "Look And Feel=Office XP\n");

    // A fresh Options shares only the folder with options_, so these values come back through the
    // file alone.
    const Options again(dir_.Path());
    EXPECT_TRUE(again.StartMinimized());
    EXPECT_EQ(again.LastTab(), 1);
    EXPECT_EQ(again.ActivationHotKey(), "Ctrl+Shift+A");
    EXPECT_EQ(again.IndentHotKey(), "Ctrl+F6");
    EXPECT_EQ(again.ConvertHotKey(), "Alt+F5");
    EXPECT_EQ(again.DefaultConfig(), "my style");
    EXPECT_EQ(again.DefaultExportFormat(), 9);
    EXPECT_TRUE(again.ShowSetupDialog());
    EXPECT_FALSE(again.OpenAfterExport());
    EXPECT_EQ(again.PdfPageWidth(), 1000);
    EXPECT_EQ(again.PdfPageHeight(), 1200);
    EXPECT_EQ(again.LookAndFeel(), "Office XP");
}

TEST_F(OptionsTest, ExportFormatIsReturnedAsStored) {
    // "Convert" falls back to HTML for codes it does not know; that is its call.
    Put("[General]\nDefault Export Format=10\n");
    // Out-of-range codes such as 10 and -1 are neither clamped nor warned about.
    EXPECT_EQ(options_.DefaultExportFormat(), 10);
    Put("[General]\nDefault Export Format=-1\n");
    EXPECT_EQ(options_.DefaultExportFormat(), -1);
}

// Section and key names match regardless of case, and a setter rewrites only the value of the
// matching line, keeping the CRLF endings, the lower-case names and the comment line.
TEST_F(OptionsTest, KeysIgnoreCaseAndKeepTheFilesOtherLines) {
    Put("[general]\r\nLAST TAB=1\r\n; written by hand\r\n");
    EXPECT_EQ(options_.LastTab(), 1);
    options_.SetLastTab(0);
    EXPECT_EQ(Content(), "[general]\r\nLAST TAB=0\r\n; written by hand\r\n");
}

TEST_F(OptionsTest, UnwritableFileIsReported) {
    Options nowhere(dir_ / "missing-folder");
    // The folder does not exist, so the first write fails and throws EFCreateError.
    EXPECT_THROW(nowhere.SetLastTab(1), EFCreateError);
}

// Ten distinct, non-empty names; front and back pin the two ends of their order.
TEST(DataFilesTest, ConvertCommandsAreTenDistinctNames) {
    std::set<std::string_view> names(kConvertCommandNames.begin(), kConvertCommandNames.end());
    EXPECT_EQ(names.size(), 10u);
    EXPECT_EQ(names.count(""), 0u);
    EXPECT_EQ(kConvertCommandNames.front(), "ConvertToHTML");
    EXPECT_EQ(kConvertCommandNames.back(), "ConvertToExcel");
}

TEST(GetDefaultConfigNameTest, FallsBackToStandard) {
    struct Case {
        const char* name;
        const char* content;  // nullptr: no Options.ini
        const char* expected;
    };
    // Only a non-blank value under [General] counts; the value is trimmed but keeps its case, and
    // the key matches across case and surrounding spaces.
    const Case cases[] = {
        {"NoFile", nullptr, "standard"},
        {"NoGeneralSection", "[Layout]\nDefault Config=other\n", "standard"},
        {"NoKey", "[General]\nLast Tab=1\n", "standard"},
        {"EmptyValue", "[General]\nDefault Config=\n", "standard"},
        {"BlankValue", "[General]\nDefault Config=   \n", "standard"},
        {"Set", "[General]\nDefault Config=kr\n", "kr"},
        {"TrimmedAndCaseKept", "[GENERAL]\ndefault config =  My Style \n", "My Style"},
    };
    for (const Case& c : cases) {
        // A TempDir per case, removed at the end of the iteration, so no file leaks into the next
        // case.
        TempDir dir;
        if (c.content) std::ofstream(dir / "Options.ini", std::ios::binary) << c.content;
        EXPECT_EQ(GetDefaultConfigName(dir.Path()), c.expected) << c.name;
        EXPECT_EQ(GetDefaultConfigName(dir.Path() + "/"), c.expected) << c.name;
    }
}

TEST(GetDefaultConfigNameDeathTest, UsesTheProgramsDataFolder) {
    // The threadsafe style re-runs the test binary for the child, so setenv touches only that
    // child. The child removes its folder itself because _Exit skips destructors, TempDir's
    // included, and reports the result through the exit code.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TempDir dir;
            std::ofstream(dir / "Options.ini") << "[General]\nDefault Config=ansi\n";
            ::setenv("LUMETRA_DATA_DIR", dir.Path().c_str(), 1);
            const bool ok = GetDefaultConfigName() == "ansi";
            std::filesystem::remove_all(dir.Path());
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lumetra::app
