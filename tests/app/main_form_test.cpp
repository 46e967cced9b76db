// The Single File commands without any widget: a view over two text models
// and a script for the dialogs, as the desktop window and its tests use them.

#include "app/desktop/main_form.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "app/settings.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace lumetra::app {
namespace {

using lumetra::testing::TempDir;

// Input and output are two text models. Loading, saving or clearing the input resets `modified`,
// but setting text does not, so a test sets `modified` itself to simulate an edit. The counters
// and lists record which commands were handed to the tools, batch, list and preview.
class FakeView final : public IMainView {
  public:
    int ActiveTab() override { return tab; }
    exporting::TDCMemo& InputMemo() override { return input; }
    bool InputEmpty() override { return input.IsEmpty(); }
    bool InputModified() override { return modified; }
    void LoadInput(const std::string& path) override {
        input.LoadFromFile(path);
        modified = false;
    }
    void SaveInput(const std::string& path) override {
        input.SaveToFile(path);
        modified = false;
    }
    void ClearInput() override {
        input.SetText("");
        modified = false;
    }
    // Paste appends the test-supplied clipboard text to whatever the input already holds.
    void PasteIntoInput() override { input.SetText(input.Text() + clipboard); }
    bool OutputEmpty() override { return output.IsEmpty(); }
    OutputKind OutputHolds() override { return kind; }
    void LoadOutput(const std::string& path, OutputKind k) override {
        output.LoadFromFile(path);
        kind = k;
    }
    void SetOutputText(const std::string& text, OutputKind k) override {
        output.SetText(text);
        kind = k;
    }
    void SaveOutput(const std::string& path) override { output.SaveToFile(path); }
    void ClearOutput() override {
        output.SetText("");
        kind = OutputKind::Nothing;
    }
    void SetCaption(const std::string& c) override { caption = c; }
    std::string ChosenConfiguration() override { return ""; }
    void ToolStarted() override { ++tools; }
    void ToolStep() override {}
    void ToolEnded() override {}
    void StartBatch(ExportType type) override { batches.push_back(type); }
    void IndentList(const std::string& name) override { listIndents.push_back(name); }
    void PrintPreview() override { ++previews; }

    int tab = 0;
    exporting::TDCMemo input, output;
    bool modified = false;
    std::string clipboard;
    OutputKind kind = OutputKind::Nothing;
    std::string caption;
    int tools = 0, previews = 0;
    std::vector<ExportType> batches;
    std::vector<std::string> listIndents;
};

// Unlike the other dialog script, an empty answer queue gives Cancel. An empty file queue gives
// nullopt, the same as the user closing the save dialog.
class Script final : public IUserDialogs {
  public:
    void Show(const UserMessage& m) override { shown.push_back(m); }
    Answer Ask(const UserMessage& q, bool) override {
        asked.push_back(q.title);
        Answer a = answers.empty() ? Answer::Cancel : answers.front();
        if (!answers.empty()) answers.pop_front();
        return a;
    }
    std::optional<std::string> SaveFileName(const std::string& filter) override {
        filters.push_back(filter);
        std::optional<std::string> f = files.empty() ? std::nullopt : files.front();
        if (!files.empty()) files.pop_front();
        return f;
    }
    std::deque<Answer> answers;
    std::deque<std::optional<std::string>> files;
    std::vector<UserMessage> shown;
    std::vector<std::string> asked, filters;
};

class MainFormTest : public ::testing::Test {
  protected:
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return dir_ / name;
    }
    TempDir dir_;
    // data_ is the program's data folder, where Options.ini, config and the formatter live. dir_
    // holds the user's files.
    TempDir data_;
    FakeView view_;
    Script ui_;
    // Declared last so the data folder, view and dialogs it takes already exist.
    MainForm form_{data_.Path(), view_, ui_};
};

// A typed name without extension gets .cpp. The saved bytes end with a line break although the
// text had none.
TEST_F(MainFormTest, ATypedNameWithoutExtensionGetsCpp) {
    view_.input.SetText("int a;");
    ui_.files.push_back(dir_ / "plain");
    form_.SaveFile();
    EXPECT_EQ(platform::ReadFileBytes(dir_ / "plain.cpp"), "int a;\n");
}

TEST_F(MainFormTest, TheOpenFileKeepsItsNameWhenSaved) {
    // A file without extension stays that file; nothing is made beside it.
    const std::string makefile = Write("Makefile", "all:\n");
    ASSERT_TRUE(form_.OpenFileNamed(makefile));
    view_.input.SetText("all: x\n");
    form_.SaveFile();
    // No save dialog is shown, because the open file's name is used.
    EXPECT_TRUE(ui_.filters.empty());
    EXPECT_EQ(platform::ReadFileBytes(makefile), "all: x\n");
    EXPECT_FALSE(platform::FileExists(makefile + ".cpp"));
}

// With a modified input, answering Cancel makes CloseFile return false. The text, the file name
// and the caption that shows the path are all kept.
TEST_F(MainFormTest, CloseFileCancelKeepsTheTextAndTheName) {
    const std::string file = Write("a.cpp", "int a;\n");
    ASSERT_TRUE(form_.OpenFileNamed(file));
    view_.modified = true;
    ui_.answers = {Answer::Cancel};
    EXPECT_FALSE(form_.CloseFile());
    EXPECT_EQ(view_.input.Text(), "int a;\n");
    EXPECT_EQ(form_.CurrentFileName(), file);
    EXPECT_EQ(view_.caption, "Lumetra v1.0.0 - [" + file + "]");
}

// On tab 1, Convert and ExportSingleFile start batches, the latter as HTML, and Indent passes the
// name to the list. No tool run starts.
TEST_F(MainFormTest, TheMultipleFilesTabHandsConvertAndIndentToTheList) {
    view_.tab = 1;
    form_.Convert(ExportType::Excel);
    form_.ExportSingleFile();
    form_.Indent("kr");
    EXPECT_EQ(view_.batches, (std::vector<ExportType>{ExportType::Excel, ExportType::HTML}));
    EXPECT_EQ(view_.listIndents, std::vector<std::string>{"kr"});
    EXPECT_EQ(view_.tools, 0);
}

TEST_F(MainFormTest, CommandLineRequests) {
    const std::string file = Write("a.cpp", "int a;\n");
    // With IDE as the first argument nothing is loaded or previewed.
    form_.RunCommandLine({"IDE", "Print", file});
    EXPECT_EQ(view_.previews, 0);
    EXPECT_TRUE(view_.input.IsEmpty());
    // Other arguments are trimmed and the request is matched ignoring case, so the file opens and
    // one preview runs.
    form_.RunCommandLine({" X ", " PRINT ", " " + file + " "});
    EXPECT_EQ(view_.previews, 1);
    EXPECT_EQ(form_.CurrentFileName(), file);
}

TEST_F(MainFormTest, PagedExportWritesThroughAnEngineKeptForLater) {
    view_.input.SetText("int a;\n");
    ui_.files.push_back(dir_ / "doc.rtf");
    // The chosen doc.rtf is written as doc.pdf, taking the extension of the export type.
    form_.Convert(ExportType::PDF);
    // The streamed text shows the unexpected message if there is one.
    EXPECT_TRUE(ui_.shown.empty()) << ui_.shown[0].text;
    EXPECT_EQ(ui_.filters.back(), "PDF Documents (*.pdf)|*.pdf|All Files (*.*)|*.*");
    EXPECT_TRUE(platform::FileExists(dir_ / "doc.pdf"));
    EXPECT_NE(form_.Engine(ExportType::PDF), nullptr);
    EXPECT_EQ(form_.Engine(ExportType::SVG), nullptr);
    // The work file of the data folder is gone again.
    EXPECT_FALSE(platform::FileExists(data_ / "Printer/print.rtf"));
}

// The chosen "doc" maps to doc.pdf, the open file. The export is refused with one message and the
// file is left as it was.
TEST_F(MainFormTest, APagedExportNeverReplacesTheOpenFile) {
    const std::string file = Write("doc.pdf", "not really a pdf");
    ASSERT_TRUE(form_.OpenFileNamed(file));
    ui_.files.push_back(dir_ / "doc");
    form_.Convert(ExportType::PDF);
    ASSERT_EQ(ui_.shown.size(), 1u);
    EXPECT_EQ(platform::ReadFileBytes(file), "not really a pdf");
}

TEST_F(MainFormTest, ATextAreaThatHoldsNoLineIsRefusedWithItsSetting) {
    // Each page would hold a character, or nothing: refused before any
    // file is written, naming the setting and its file.
    (void)TakeSettingsWarnings();
    view_.input.SetText("int a;\n");
    // x is the only file expected in dir_ after the loop, which shows no export wrote anything.
    Write("x", "");
    std::ofstream(data_ / "Options.ini") << "[General]\nPDF Page Width=-5\n";
    for (const ExportType type : {ExportType::PDF, ExportType::PNG, ExportType::Excel}) {
        SCOPED_TRACE(static_cast<int>(type));
        ui_.shown.clear();
        ui_.files.push_back(dir_ / "out");
        form_.Convert(type);
        ASSERT_EQ(ui_.shown.size(), 1u);
        EXPECT_EQ(ui_.shown[0].icon, MessageIcon::Error);
        EXPECT_EQ(ui_.shown[0].text.rfind("PDF Page Width of \"" + data_ / "Options.ini" +
                                              "\" [General] is -5, too small for one line of text",
                                          0),
                  0u)
            << ui_.shown[0].text;
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
        EXPECT_EQ(entry.path().filename(), "x");
    }
}

// Two exports with the same bad value give one Warning. The default height of 800 is used and the
// file is still written.
TEST_F(MainFormTest, AValueOfOptionsIniThatIsNoNumberIsShownOnce) {
    (void)TakeSettingsWarnings();
    view_.input.SetText("int a;\n");
    std::ofstream(data_ / "Options.ini") << "[General]\nPDF Page Height=tall\n";
    for (int run = 0; run < 2; ++run) {
        ui_.files.push_back(dir_ / "out");
        form_.Convert(ExportType::PDF);
    }
    // The export goes on with the default, once warned of.
    ASSERT_EQ(ui_.shown.size(), 1u);
    EXPECT_EQ(ui_.shown[0].icon, MessageIcon::Warning);
    EXPECT_EQ(ui_.shown[0].text, "\"" + data_ / "Options.ini" +
                                     "\", [General] PDF Page Height: \"tall\" is not a whole "
                                     "number; 800 is used instead");
    EXPECT_TRUE(platform::FileExists(dir_ / "out.pdf"));
}

TEST_F(MainFormTest, AnIndentConfigurationThatIsGarbageIsShownOnce) {
    // The test needs the formatter binary from the build and skips without it. The binary is
    // copied into the data folder, where the form looks for it.
    const std::filesystem::path shipped = std::filesystem::path(LUMETRA_BIN_DIR) / "data/GC.exe";
    if (!std::filesystem::exists(shipped)) GTEST_SKIP() << "no formatter in this build";
    std::filesystem::create_directories(data_ / "config/cpp");
    std::filesystem::copy_file(shipped, data_ / "GC.exe");
    (void)TakeSettingsWarnings();
    view_.input.SetText("int main(){if(1){return 0;}}\n");
    const std::string config = data_ / "config/cpp/standard.ini";
    const struct {
        const char* what;
        std::string content;
        std::string shown;
    } cases[] = {
        {"no configuration at all",
         "GIF8\xff\x01"
         "9a",
         "the indent configuration \"" + config +
             "\" sets no formatter option (it is not text); the formatter indents in its own "
             "default style"},
        {"a value the formatter refuses",
         "[IndentWidth]\r\nEditor Type=numeric\r\nValue=banana\r\n",
         "GC.exe: configuration \"" + config +
             "\", section [IndentWidth]: IndentWidth refused: \"banana\" is not a whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(config, std::ios::binary) << c.content;
        ui_.shown.clear();
        form_.Indent("standard");
        ASSERT_EQ(ui_.shown.size(), 1u);
        EXPECT_EQ(ui_.shown[0].icon, MessageIcon::Warning);
        EXPECT_EQ(ui_.shown[0].text.rfind(c.shown, 0), 0u) << ui_.shown[0].text;
        // Both cases give the same two-space output, the formatter's own style when no usable
        // option is set.
        EXPECT_EQ(view_.output.Text(), "int main() {\n  if (1) {\n    return 0;\n  }\n}\n");
        // Once: the next indentation with the same configuration is quiet.
        ui_.shown.clear();
        form_.Indent("standard");
        EXPECT_TRUE(ui_.shown.empty());
    }
}

}  // namespace
}  // namespace lumetra::app
