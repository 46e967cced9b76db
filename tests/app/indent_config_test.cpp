// The indent configuration store, its management commands and the
// configuration editor's model.

#include "app/indent/indent_config.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>

#include "app/settings.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace lumetra::app {
namespace {

namespace fs = std::filesystem;
using lumetra::testing::TempDir;

// Message boxes answered from a script, remembering what they showed.
class ScriptedDialogs : public IUserDialogs {
  public:
    // Show only records the message, so a test can check the title, text and icon of each warning
    // afterwards.
    void Show(const UserMessage& m) override { shown.push_back(m); }
    // Ask records each question and whether a Cancel button was offered. It then answers from the
    // queued script, front first. Once the script is used up it answers No, so a test that queues
    // nothing gets the answer that changes nothing.
    Answer Ask(const UserMessage& q, bool withCancel) override {
        asked.push_back(q);
        askedWithCancel.push_back(withCancel);
        if (answers.empty()) return Answer::No;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::vector<UserMessage> shown;
    std::vector<UserMessage> asked;
    std::vector<bool> askedWithCancel;
    // Consumed one entry per Ask call; tests refill it before each call that is expected to ask.
    std::deque<Answer> answers;
};

// Three options in two categories, one of each editor type, with CRLF line ends. IndentCaseLabels
// has an empty Value, so its checked state must come from Default Value. The IndentWidth
// description has blanks around it, which the editor trims.
const char* const kStandardIni =
    "[Categories]\r\n0=Indentation\r\n1=Braces\r\n\r\n"
    "[IndentWidth]\r\nCategory=0\r\nEditor Type=numeric\r\nValue=4\r\nDefault Value=4\r\n"
    "Description=  Columns per level  \r\n\r\n"
    "[IndentCaseLabels]\r\nCategory=0\r\nEditor Type=boolean\r\nValue=\r\nDefault Value=1\r\n"
    "Description=Indent case labels\r\n\r\n"
    "[BreakBeforeBraces]\r\nCategory=1\r\nEditor Type=text\r\nValue=Attach\r\n"
    "Default Value=Attach\r\nDescription=Where braces go\r\n";

// Members are built in declaration order, so dir_ exists before store_ takes its path. SetUp runs
// after that, so the store is created before config/cpp exists.
class IndentConfig : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(dir_ / "config/cpp"); }
    // Writes in binary so the \r\n line ends reach the file exactly as given. Returns the full
    // path for tests that pass a path rather than a configuration name.
    std::string Put(const std::string& relative, const std::string& text) {
        const std::string path = dir_ / relative;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Reads raw bytes so tests can compare exact line ends and spacing.
    std::string Get(const std::string& relative) const {
        return platform::ReadFileBytes(dir_ / relative);
    }
    bool Has(const std::string& relative) const { return fs::exists(dir_ / relative); }

    TempDir dir_;
    ConfigurationStore store_{dir_.Path()};
    ScriptedDialogs ui_;
};

// An empty result means the name is accepted. Blanks, punctuation and non-ASCII letters inside a
// name pass. Names are refused if they are empty or blank, contain a path separator or a control
// character, start with a dot, have leading or trailing blanks, or are 201 characters long.
TEST(ConfigNameProblem, RefusesNamesThatWouldLeaveTheFolder) {
    for (const std::string good : {"standard", "My Style", "k&r", "GNU-2", "ünïcode"}) {
        EXPECT_EQ(ConfigNameProblem(good), "") << good;
    }
    for (const std::string& bad :
         std::vector<std::string>{"", "   ", "../x", "a/b", "a\\b", ".hidden", "..", " lead",
                                  "trail ", "line\nbreak", "tab\tbed", std::string(201, 'x')}) {
        EXPECT_NE(ConfigNameProblem(bad), "") << bad;
    }
}

// Paths are built as config/cpp/<name>.ini or .cfg. When a file already exists, lookup ignores
// letter case, so "Standard" resolves to standard.ini. Names that would leave the folder make the
// path methods throw EConfigName, while Exists returns false instead of throwing.
TEST_F(IndentConfig, NamesBecomeFilesOfTheFolderOnly) {
    EXPECT_EQ(store_.IniPath("mine"), dir_ / "config/cpp/mine.ini");
    EXPECT_EQ(store_.CfgPath("mine"), dir_ / "config/cpp/mine.cfg");
    // A name differing only in letter case finds the file that exists.
    Put("config/cpp/standard.ini", kStandardIni);
    EXPECT_EQ(store_.IniPath("Standard"), dir_ / "config/cpp/standard.ini");
    EXPECT_EQ(store_.CfgPath("STANDARD"), dir_ / "config/cpp/standard.cfg");
    EXPECT_TRUE(store_.Exists("sTaNdArD"));
    EXPECT_THROW(store_.IniPath("../../Options"), EConfigName);
    EXPECT_THROW(store_.CfgPath("/etc/passwd"), EConfigName);
    EXPECT_FALSE(store_.Exists("../config/cpp/standard"));
}

// A missing list file gives an empty list. Reading accepts both CRLF and LF and skips the blank
// line. Writing always uses CRLF, including after the last name.
TEST_F(IndentConfig, TheListIsOneNameALine) {
    EXPECT_TRUE(store_.ReadList().empty());
    Put("config/cpp/config-files.txt", "standard\r\ngnu\n\r\nMy Style\r\n");
    EXPECT_EQ(store_.ReadList(), (std::vector<std::string>{"standard", "gnu", "My Style"}));
    store_.WriteList({"a", "b"});
    EXPECT_EQ(Get("config/cpp/config-files.txt"), "a\r\nb\r\n");
}

// The entry at index 0 is refused as the default even though its spelling is "Standard". The
// warning comes before any question, so nothing is asked and the file stays.
TEST_F(IndentConfig, DeleteRefusesTheDefaultConfiguration) {
    Put("config/cpp/standard.ini", kStandardIni);
    Put("config/cpp/gnu.ini", kStandardIni);
    std::vector<std::string> dialog{"Standard", "gnu"};
    std::vector<std::string> main{"standard", "gnu"};
    EXPECT_EQ(DeleteConfiguration(store_, dialog, 0, main, ui_), DeleteResult::RefusedDefault);
    ASSERT_EQ(ui_.shown.size(), 1u);
    EXPECT_EQ(ui_.shown[0].title, "You cannot delete default config!");
    EXPECT_EQ(ui_.shown[0].text, "Sorry, you can't delete default config");
    EXPECT_EQ(ui_.shown[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(ui_.asked.empty());
    EXPECT_TRUE(Has("config/cpp/standard.ini"));
}

// The main list spells the entry "GNU", so removing it from that list has to ignore letter case.
TEST_F(IndentConfig, DeleteTakesTheNonDefaultAndThenRefusesTheLast) {
    Put("config/cpp/standard.ini", kStandardIni);
    Put("config/cpp/gnu.ini", kStandardIni);
    Put("config/cpp/gnu.cfg", "\r\n-IndentWidth2\r\n");
    std::vector<std::string> dialog{"standard", "gnu"};
    std::vector<std::string> main{"standard", "GNU"};

    // No keeps everything.
    ui_.answers = {Answer::No};
    EXPECT_EQ(DeleteConfiguration(store_, dialog, 1, main, ui_), DeleteResult::Kept);
    EXPECT_TRUE(Has("config/cpp/gnu.ini"));
    EXPECT_EQ(ui_.asked.at(0).text,
              "This action cannot be undone. Are you sure you want to delete this configuration?");
    EXPECT_EQ(ui_.asked.at(0).title, "Are you sure?");
    // This confirmation offers Yes and No only, with no Cancel button.
    EXPECT_FALSE(ui_.askedWithCancel.at(0));

    ui_.answers = {Answer::Yes};
    // Yes deletes only the .ini file. Both lists lose the entry, and the list file is rewritten
    // from the remaining dialog list.
    EXPECT_EQ(DeleteConfiguration(store_, dialog, 1, main, ui_), DeleteResult::Deleted);
    EXPECT_FALSE(Has("config/cpp/gnu.ini"));
    EXPECT_TRUE(Has("config/cpp/gnu.cfg"));  // the option file stays
    EXPECT_EQ(dialog, std::vector<std::string>{"standard"});
    EXPECT_EQ(main, std::vector<std::string>{"standard"});
    EXPECT_EQ(Get("config/cpp/config-files.txt"), "standard\r\n");

    // standard is now the only entry, and the result is RefusedLast rather than RefusedDefault.
    // The check for the last entry therefore comes first.
    EXPECT_EQ(DeleteConfiguration(store_, dialog, 0, main, ui_), DeleteResult::RefusedLast);
    EXPECT_EQ(ui_.shown.back().title, "Lumetra need at least one configuration set.");
    EXPECT_EQ(ui_.shown.back().text,
              "You can't delete the last config. Lumetra need at least one config file in order "
              "to properly indent your code.");
    EXPECT_TRUE(Has("config/cpp/standard.ini"));

    // A negative index means nothing is selected and gives its own result.
    EXPECT_EQ(DeleteConfiguration(store_, dialog, -1, main, ui_), DeleteResult::NothingSelected);
}

// A listed name that fails the name check is still dropped from the lists. The store never turns
// it into a path, so Options.ini two levels above config/cpp is left untouched.
TEST_F(IndentConfig, DeletingAListedNameThatIsNoFileNameTouchesNoFile) {
    Put("config/cpp/standard.ini", kStandardIni);
    Put("Options.ini", "");
    std::vector<std::string> dialog{"standard", "../../Options"};
    std::vector<std::string> main = dialog;
    ui_.answers = {Answer::Yes};
    EXPECT_EQ(DeleteConfiguration(store_, dialog, 1, main, ui_), DeleteResult::Deleted);
    EXPECT_TRUE(Has("Options.ini"));
    EXPECT_EQ(main, std::vector<std::string>{"standard"});
}

// The call returns false and writes nothing in three cases: Options.ini is missing, it has no
// Default Config key, or the key already names the same configuration ignoring case. Only an
// existing, different value is replaced, and true is returned.
TEST_F(IndentConfig, SetAsDefaultWritesOnlyOverAnExistingDifferentValue) {
    EXPECT_FALSE(SetAsDefault(store_, "gnu"));  // no Options.ini
    EXPECT_FALSE(Has("Options.ini"));
    Put("Options.ini", "[General]\r\nLast Tab=1\r\n");
    EXPECT_FALSE(SetAsDefault(store_, "gnu"));  // no Default Config yet
    Put("Options.ini", "[General]\r\nDefault Config=standard\r\n");
    EXPECT_FALSE(SetAsDefault(store_, "Standard"));
    EXPECT_EQ(Get("Options.ini"), "[General]\r\nDefault Config=standard\r\n");
    EXPECT_TRUE(SetAsDefault(store_, "gnu"));
    EXPECT_EQ(Options(dir_.Path()).DefaultConfig(), "gnu");
    EXPECT_TRUE(store_.IsDefault("GNU"));
}

// Rows follow the section order of the file. Editor Type maps numeric to Spin, boolean to CheckBox
// and text to Text. A row's tag is its index. Loading by the name of an existing configuration
// disables editing the name.
TEST_F(IndentConfig, TheEditorShowsTheFileAsRowsByEditorType) {
    Put("config/cpp/standard.ini", kStandardIni);
    ConfigurationEditor editor(store_);
    editor.LoadConfiguration("standard");
    EXPECT_EQ(editor.FileName(), dir_ / "config/cpp/standard.ini");
    EXPECT_EQ(editor.Name(), "standard");
    EXPECT_FALSE(editor.NameEnabled());
    EXPECT_TRUE(editor.Problems().empty());
    ASSERT_EQ(editor.Categories().size(), 2u);
    EXPECT_EQ(editor.Categories()[1].caption, "Braces");
    EXPECT_EQ(editor.SectionNames(),
              (std::vector<std::string>{"IndentWidth", "IndentCaseLabels", "BreakBeforeBraces"}));
    const auto& rows = editor.Options();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].editor, OptionEditor::Spin);
    EXPECT_EQ(rows[0].number, 4);
    EXPECT_EQ(rows[0].caption, "Columns per level");  // trimmed
    EXPECT_EQ(rows[0].category, 0);
    EXPECT_EQ(rows[1].editor, OptionEditor::CheckBox);
    EXPECT_TRUE(rows[1].checked);  // from Default Value
    EXPECT_EQ(rows[2].editor, OptionEditor::Text);
    EXPECT_EQ(rows[2].text, "Attach");
    EXPECT_EQ(rows[2].category, 1);
    EXPECT_EQ(rows[2].tag, 2);
}

TEST_F(IndentConfig, TheEditorResolvesPathsNamesAndTheDefault) {
    Put("config/cpp/standard.ini", kStandardIni);
    Put("config/cpp/gnu.ini", "[Categories]\r\n0=A\r\n");
    const std::string elsewhere = Put("Other.INI.ini", kStandardIni);
    ConfigurationEditor editor(store_);
    // A path to an existing file is used as given rather than looked up in config/cpp.
    editor.LoadConfiguration(elsewhere);
    EXPECT_EQ(editor.FileName(), elsewhere);
    EXPECT_EQ(editor.Name(), "Other.ini");  // the first ".ini" removed, ignoring case
    editor.LoadConfiguration("GNU");
    EXPECT_EQ(editor.FileName(), dir_ / "config/cpp/gnu.ini");
    // An unknown name loads standard rather than keeping the gnu configuration loaded before it.
    editor.LoadConfiguration("no such");
    EXPECT_EQ(editor.Name(), "standard");
    editor.LoadConfiguration("../../Other.INI");  // a name, and not one
    EXPECT_EQ(editor.Name(), "standard");
    // Add clears the name and enables editing it. OK stays disabled until the name is non-empty.
    EXPECT_TRUE(editor.Open(EditorOpening::Add));
    EXPECT_TRUE(editor.NameEnabled());
    EXPECT_EQ(editor.Name(), "");
    EXPECT_FALSE(editor.OkEnabled());
    editor.SetName("x");
    EXPECT_TRUE(editor.OkEnabled());
    // Edit needs a configuration name; an empty one makes Open fail.
    EXPECT_FALSE(editor.Open(EditorOpening::Edit, ""));
    EXPECT_TRUE(editor.Open(EditorOpening::Edit, "gnu"));
    EXPECT_EQ(editor.Name(), "gnu");
    EXPECT_FALSE(editor.NameEnabled());
}

// A broken file is reported, and saving other changes leaves its broken
// values as they are.
TEST_F(IndentConfig, BrokenValuesAreReportedAndNeverWrittenOver) {
    // Category 1 has an empty caption. A names the missing category 7 and a non-boolean value. B
    // has a non-numeric category and value. C is numeric with an empty Value and an upper-case
    // type. D is the only fully valid section.
    Put("config/cpp/broken.ini",
        "[Categories]\r\n0=One\r\n1=\r\n2=Three\r\n\r\n"
        "[A]\r\nCategory=7\r\nEditor Type=boolean\r\nValue=maybe\r\n\r\n"
        "[B]\r\nCategory=x\r\nEditor Type=numeric\r\nValue=twelve\r\n\r\n"
        "[C]\r\nCategory=2\r\nEditor Type=NUMERIC\r\nValue=\r\n\r\n"
        "[D]\r\nCategory=0\r\nEditor Type=text\r\nValue=keep\r\n");
    ConfigurationEditor editor(store_);
    editor.LoadConfiguration("broken");
    // Problems come in section order, two from A and then two from B. C's empty value is not
    // reported.
    ASSERT_EQ(editor.Problems().size(), 4u);
    EXPECT_NE(editor.Problems()[0].find("category 7 does not exist"), std::string::npos);
    EXPECT_NE(editor.Problems()[1].find("\"maybe\" is not a yes/no value"), std::string::npos);
    EXPECT_NE(editor.Problems()[2].find("category \"x\" is not a number"), std::string::npos);
    EXPECT_NE(editor.Problems()[3].find("\"twelve\" is not a whole number"), std::string::npos);
    // Category 1 has no caption: no row, and Three keeps its index.
    ASSERT_EQ(editor.Categories().size(), 2u);
    EXPECT_EQ(editor.Categories()[1].index, 2);
    // C's stored category 2 becomes row category 1, its position in Categories() after the
    // caption-less category 1 is dropped. Categories()[1].index still holds the stored 2.
    EXPECT_EQ(editor.Options()[2].category, 1);
    EXPECT_EQ(editor.Options()[2].editor, OptionEditor::Spin);  // type ignoring case

    // Tag 3 is section D, the only valid text row.
    editor.SetText(3, "changed");
    ConfigurationLists lists;
    // Saving rewrites only what the user changed. The broken values, C's empty value and the empty
    // caption line are all written back unchanged.
    EXPECT_EQ(editor.Save(lists), ConfigurationEditor::SaveResult::Saved);
    const std::string text = Get("config/cpp/broken.ini");
    EXPECT_NE(text.find("Value=maybe"), std::string::npos);
    EXPECT_NE(text.find("Value=twelve"), std::string::npos);
    EXPECT_NE(text.find("[C]\r\nCategory=2\r\nEditor Type=NUMERIC\r\nValue=\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("Value=changed"), std::string::npos);
    EXPECT_NE(text.find("2=Three"), std::string::npos);
    EXPECT_NE(text.find("1=\r\n"), std::string::npos);
}

// IndentWidth and ColumnLimit have known ranges. Frobnicate does not, so it is unbounded.
TEST_F(IndentConfig, NumbersStayInsideTheFormattersRange) {
    Put("config/cpp/wide.ini",
        "[Categories]\r\n0=One\r\n\r\n"
        "[IndentWidth]\r\nCategory=0\r\nEditor Type=numeric\r\nValue=100000000\r\n\r\n"
        "[ColumnLimit]\r\nCategory=0\r\nEditor Type=numeric\r\nValue=80\r\n\r\n"
        "[Frobnicate]\r\nCategory=0\r\nEditor Type=numeric\r\nValue=100000000\r\n");
    ConfigurationEditor editor(store_);
    editor.LoadConfiguration("wide");
    // The value outside the range is reported and kept as it is stored.
    ASSERT_EQ(editor.Problems().size(), 1u);
    EXPECT_EQ(editor.Problems()[0],
              "option \"IndentWidth\": 100000000 is out of range (allowed 0..1000); the "
              "formatter refuses it, and it is kept as it is");
    const OptionRow* indent = editor.Option(0);
    ASSERT_NE(indent, nullptr);
    EXPECT_EQ(indent->minimum, 0);
    EXPECT_EQ(indent->maximum, 1000);
    // The shown number is clamped to 1000, while keepStored tells Save to leave the stored
    // 100000000 in place.
    EXPECT_EQ(indent->number, 1000);
    EXPECT_TRUE(indent->keepStored);
    EXPECT_EQ(editor.Option(1)->maximum, 10000);
    // An option without a known range takes any number.
    EXPECT_EQ(editor.Option(2)->number, 100000000);
    EXPECT_EQ(editor.Option(2)->maximum, std::numeric_limits<int>::max());

    // What the user sets is kept inside the range.
    struct Case {
        int tag;
        int set;
        int expected;
    };
    // Worked cases: tag 0 set to 100000000 becomes 1000, and -5 becomes 0. Tag 1 set to 20000
    // becomes 10000. Tag 2 has no range, so -7 is kept.
    for (const Case& c : {Case{0, 100000000, 1000}, Case{0, -5, 0}, Case{0, 8, 8},
                          Case{1, 20000, 10000}, Case{2, -7, -7}}) {
        editor.SetNumber(c.tag, c.set);
        EXPECT_EQ(editor.Option(c.tag)->number, c.expected) << c.tag << " " << c.set;
    }
}

TEST_F(IndentConfig, OkWritesNothingForAnUnchangedConfiguration) {
    // Blanks around "=" are read as a value of 8. Because nothing changes, they must survive byte
    // for byte.
    const std::string ini =
        "[Categories]\r\n0 = Indentation\r\n\r\n[IndentWidth]\r\nCategory=0\r\n"
        "Editor Type=numeric\r\nValue = 8\r\nDefault Value=4\r\n";
    Put("config/cpp/standard.ini", ini);
    ConfigurationEditor editor(store_);
    editor.Open(EditorOpening::FormattingOptions);
    std::vector<std::string> main{"standard"};
    // The first pointer is the dialog list and the second the main list. nullptr stands for a list
    // the caller does not have.
    ConfigurationLists lists{nullptr, &main};
    // With no change, Save writes neither the .ini file nor the list file.
    EXPECT_EQ(editor.Save(lists), ConfigurationEditor::SaveResult::NothingWritten);
    EXPECT_EQ(Get("config/cpp/standard.ini"), ini);
    EXPECT_FALSE(Has("config/cpp/config-files.txt"));
}

// After one option changes, Save writes every row. IndentCaseLabels, whose empty Value was shown
// from Default Value 1, is now stored as Value=1. Saving also clears Modified.
TEST_F(IndentConfig, ABooleanFromItsDefaultIsSavedIntoValue) {
    Put("config/cpp/standard.ini", kStandardIni);
    ConfigurationEditor editor(store_);
    editor.LoadConfiguration("standard");
    editor.SetNumber(0, 2);
    ConfigurationLists lists;
    ASSERT_EQ(editor.Save(lists), ConfigurationEditor::SaveResult::Saved);
    const platform::IniFile ini(dir_ / "config/cpp/standard.ini");
    EXPECT_EQ(ini.ReadString("IndentCaseLabels", "Value", ""), "1");
    EXPECT_EQ(ini.ReadString("IndentWidth", "Value", ""), "2");
    EXPECT_EQ(ini.ReadString("BreakBeforeBraces", "Value", ""), "Attach");
    EXPECT_FALSE(editor.Modified());
}

// Copy makes a copy of the configuration shown, not of the default one.
TEST_F(IndentConfig, ANewNameStartsAsACopyOfTheConfigurationShown) {
    Put("config/cpp/standard.ini", kStandardIni);
    const std::string gnu = std::string(kStandardIni) +
                            "\r\n[SpaceBeforeParens]\r\nCategory=1\r\nEditor Type=text\r\n"
                            "Value=Always\r\nDescription=Blank before (\r\n";
    Put("config/cpp/gnu.ini", gnu);
    Put("config/cpp/config-files.txt", "standard\r\ngnu\r\n");
    std::vector<std::string> dialog{"standard", "gnu"};
    std::vector<std::string> main{"standard", "gnu"};
    // Both lists are passed so the test can see the new name reach each of them.
    ConfigurationLists lists{&dialog, &main};

    ConfigurationEditor editor(store_);
    ASSERT_TRUE(editor.Open(EditorOpening::Copy, "gnu"));
    editor.SetName("my gnu");
    EXPECT_EQ(editor.Save(lists), ConfigurationEditor::SaveResult::Saved);
    // The copy keeps gnu's extra section, including a Description that holds "(", so the source
    // file is copied rather than the default configuration.
    const platform::IniFile copy(dir_ / "config/cpp/my gnu.ini");
    EXPECT_EQ(copy.ReadString("SpaceBeforeParens", "Editor Type", ""), "text");
    EXPECT_EQ(copy.ReadString("SpaceBeforeParens", "Description", ""), "Blank before (");
    // The new name is appended to the dialog list, the list file is rewritten, and the main list
    // is reloaded from that file.
    EXPECT_EQ(dialog, (std::vector<std::string>{"standard", "gnu", "my gnu"}));
    EXPECT_EQ(main, dialog);  // reloaded from config-files.txt
    EXPECT_EQ(Get("config/cpp/config-files.txt"), "standard\r\ngnu\r\nmy gnu\r\n");
    EXPECT_EQ(Get("config/cpp/gnu.ini"), gnu);
}

// "Mine" matches mine.ini ignoring case, so Save writes into that file. The comment line and the
// unknown key stay, and IndentWidth takes the editor's value 4. No Mine.ini is created and no
// second list entry is added.
TEST_F(IndentConfig, AddWithAnExistingNameWritesIntoThatFile) {
    Put("config/cpp/standard.ini", kStandardIni);
    Put("config/cpp/mine.ini", "; my own\r\n[IndentWidth]\r\nValue=7\r\nExtra=kept\r\n");
    Put("config/cpp/config-files.txt", "standard\r\nmine\r\n");
    std::vector<std::string> main{"standard", "mine"};
    ConfigurationLists lists{nullptr, &main};
    ConfigurationEditor editor(store_);
    editor.Open(EditorOpening::Add);
    editor.SetName("Mine");
    ASSERT_EQ(editor.Save(lists), ConfigurationEditor::SaveResult::Saved);
    const std::string text = Get("config/cpp/mine.ini");
    EXPECT_NE(text.find("; my own"), std::string::npos);  // not replaced by the default
    EXPECT_NE(text.find("Extra=kept"), std::string::npos);
    EXPECT_EQ(
        platform::IniFile(dir_ / "config/cpp/mine.ini").ReadString("IndentWidth", "Value", ""),
        "4");
    EXPECT_FALSE(Has("config/cpp/Mine.ini"));
    EXPECT_EQ(main, (std::vector<std::string>{"standard", "mine"}));
}

TEST_F(IndentConfig, ANameThatIsNoFileNameIsRefusedAndNothingIsWritten) {
    Put("config/cpp/standard.ini", kStandardIni);
    std::vector<std::string> main{"standard"};
    ConfigurationLists lists{nullptr, &main};
    ConfigurationEditor editor(store_);
    editor.Open(EditorOpening::Add);
    // Each bad name returns InvalidName and fills in the reason.
    for (const std::string bad : {"../evil", ".x", "a/b"}) {
        editor.SetName(bad);
        std::string why;
        EXPECT_EQ(editor.Save(lists, &why), ConfigurationEditor::SaveResult::InvalidName) << bad;
        EXPECT_FALSE(why.empty());
    }
    EXPECT_FALSE(Has("evil.ini"));
    // The folder still holds only standard.ini, so a refused save created no file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "config/cpp"), fs::directory_iterator()),
              1);
    EXPECT_EQ(main, std::vector<std::string>{"standard"});
}

// Cancel asks only when the model is modified, and that question offers a Cancel button.
TEST_F(IndentConfig, CancelAsksOnlyAfterAChange) {
    Put("config/cpp/standard.ini", kStandardIni);
    const std::string before = Get("config/cpp/standard.ini");
    ConfigurationEditor editor(store_);
    editor.LoadConfiguration("standard");
    ConfigurationLists lists;
    EXPECT_EQ(editor.Cancel(lists, ui_), ConfigurationEditor::SaveResult::NothingWritten);
    EXPECT_TRUE(ui_.asked.empty());

    editor.SetChecked(1, false);
    ui_.answers = {Answer::No};
    // No discards nothing from the model, so the next Cancel asks again.
    EXPECT_EQ(editor.Cancel(lists, ui_), ConfigurationEditor::SaveResult::NothingWritten);
    EXPECT_EQ(ui_.asked.at(0).title, "Save Current Configuration?");
    EXPECT_EQ(ui_.asked.at(0).text,
              "This configuration has been modified, would you like to save it?");
    EXPECT_TRUE(ui_.askedWithCancel.at(0));
    EXPECT_EQ(Get("config/cpp/standard.ini"), before);

    // Yes saves the change, unchecking IndentCaseLabels stores Value=0.
    ui_.answers = {Answer::Yes};
    EXPECT_EQ(editor.Cancel(lists, ui_), ConfigurationEditor::SaveResult::Saved);
    EXPECT_EQ(platform::IniFile(dir_ / "config/cpp/standard.ini")
                  .ReadString("IndentCaseLabels", "Value", ""),
              "0");
}

// FocusOption returns nullopt when there is nothing new to show: either no code_example.txt exists
// or the same row is focused again. It returns "" for a row without an example, including -1.
TEST_F(IndentConfig, TheCodeExampleOfTheFocusedOption) {
    Put("config/cpp/standard.ini", kStandardIni);
    ConfigurationEditor editor(store_);
    editor.LoadConfiguration("standard");
    EXPECT_EQ(editor.FocusOption(0), std::nullopt);  // no code_example.txt
    Put("config/cpp/code_example.txt",
        "[IndentWidth]\r\nCode Example=  void f() {\\n    g();\\N}  \r\n");
    EXPECT_EQ(editor.FocusOption(1), "");  // an option without an example
    EXPECT_EQ(editor.FocusOption(0), "void f() {\r\n    g();\r\n}");
    EXPECT_EQ(editor.FocusOption(0), std::nullopt);  // the same row again
    EXPECT_EQ(editor.FocusOption(-1), "");
}

}  // namespace
}  // namespace lumetra::app
