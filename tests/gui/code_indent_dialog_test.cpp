// The configuration editor: the grid built from the file, the name rules,
// what OK and Cancel write, the code example, and "Code &Formatting
// Options" of the main window.

#include "gui/code_indent_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "app/settings.h"
#include "gui/code_editor.h"
#include "modal_helper.h"
#include "platform/ini_file.h"
#include "window_fixture.h"

namespace lumetra::gui {
namespace {

using testing::Child;
using testing::ModalDriver;
using testing::WindowFixture;

// Values that differ from their defaults, a boolean set only by its
// default, a description with blanks around it, and an option that is no
// category's.
const char* const kConfiguration =
    "[Categories]\r\n0=Basics\r\n1=  Layout  \r\n"
    "[IndentCaseLabels]\r\nCategory=1\r\nEditor Type=Boolean\r\nValue=\r\nDefault Value=1\r\n"
    "Description=  Indent case labels  \r\n"
    "[IndentWidth]\r\nCategory=1\r\nEditor Type=numeric\r\nValue=3\r\nDefault Value=4\r\n"
    "Description=Columns per level\r\n"
    "[BasedOnStyle]\r\nCategory=0\r\nEditor Type=text\r\nValue=GNU\r\nDefault Value=LLVM\r\n"
    "Description=Base style\r\n";

// Fixture that writes one configuration named "standard" into data/config/cpp and builds dialogs
// over it. Each test starts from the same three files, so a test that saves changes cannot affect
// another test.
class CodeIndentDialogTest : public WindowFixture {
  protected:
    // The base SetUp runs first so that the data folder exists before the three files are written
    // into it. config-files.txt names "standard" as the only configuration. The example file gives
    // examples only to IndentWidth and IndentCaseLabels, so BasedOnStyle has no example; the test
    // of the example relies on that.
    void SetUp() override {
        WindowFixture::SetUp();
        Write("data/config/cpp/standard.ini", kConfiguration);
        Write("data/config/cpp/config-files.txt", "standard\r\n");
        Write("data/config/cpp/code_example.txt",
              "[IndentWidth]\r\nCode Example=int a;\\nint b;\r\n"
              "[IndentCaseLabels]\r\nCode Example=if (x)\\Nz;\r\n");
    }
    // The data path gets a trailing slash, and the fixture's recorder is passed as ui_. mainList_
    // is the list that a saved new name is appended to, which is how the Add tests see a name join
    // the window.
    std::unique_ptr<TCodeIndentDlg> Dialog() {
        return std::make_unique<TCodeIndentDlg>(
            CodeIndentSetup{data_.string() + "/", &ui_, nullptr, {nullptr, &mainList_}});
    }
    // Reads the whole file as text, so comparing two reads catches any change in bytes, not just
    // changes in values.
    std::string Ini(const std::string& name = "standard") const {
        return Read(DataPath("config/cpp/" + name + ".ini"));
    }
    // Matches the caption exactly and at any depth, so both category rows and option rows are
    // found by the text they show. More than one match is reported as a failure. The function
    // returns nullptr when nothing matches, so callers can ASSERT_NE before using the row.
    static QTreeWidgetItem* Row(TCodeIndentDlg& d, const QString& caption) {
        auto* grid = Child<QTreeWidget>(d, "cxVerticalGrid");
        const auto found = grid->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        EXPECT_EQ(found.size(), 1) << caption.toStdString();
        return found.empty() ? nullptr : found.front();
    }

    // Starts as the one name in config-files.txt; the tests check that only a saved Add appends to
    // it.
    std::vector<std::string> mainList_{"standard"};
};

// Loading an existing configuration locks the name field and leaves OK enabled. The example editor
// is read-only, with no gutter and no line numbers.
TEST_F(CodeIndentDialogTest, TheGridComesFromTheFile) {
    auto d = Dialog();
    d->LoadConfiguration("standard");
    EXPECT_EQ(d->windowTitle(), "Code Formatting Options");
    EXPECT_EQ(Child<QLineEdit>(*d, "Edit")->text(), "standard");
    EXPECT_FALSE(Child<QLineEdit>(*d, "Edit")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(*d, "OKBtn")->isEnabled());
    EXPECT_FALSE(Child<CodeEditor>(*d, "DCMemo")->GutterVisible());
    EXPECT_FALSE(Child<CodeEditor>(*d, "DCMemo")->LineNumbersVisible());
    EXPECT_TRUE(Child<CodeEditor>(*d, "DCMemo")->isReadOnly());

    auto* grid = Child<QTreeWidget>(*d, "cxVerticalGrid");
    // Only the two [Categories] entries sit at the top level, in their key order. "  Layout  "
    // shows trimmed.
    ASSERT_EQ(grid->topLevelItemCount(), 2);
    EXPECT_EQ(grid->topLevelItem(0)->text(0), "Basics");
    EXPECT_EQ(grid->topLevelItem(1)->text(0), "Layout");
    EXPECT_TRUE(grid->topLevelItem(1)->font(0).bold());
    // Layout holds its two options in file order, each captioned by its trimmed Description and
    // not by its section name.
    ASSERT_EQ(grid->topLevelItem(1)->childCount(), 2);
    EXPECT_EQ(grid->topLevelItem(1)->child(0)->text(0), "Indent case labels");
    EXPECT_FALSE(grid->topLevelItem(1)->child(0)->font(0).bold());

    // Editors by type, with the values of the file (the default where the
    // value is empty).
    EXPECT_TRUE(Child<QCheckBox>(*d, "Option:IndentCaseLabels")->isChecked());
    // The spin box shows the file's 3, not the default 4.
    EXPECT_EQ(Child<QSpinBox>(*d, "Option:IndentWidth")->value(), 3);
    EXPECT_EQ(Child<QLineEdit>(*d, "Option:BasedOnStyle")->text(), "GNU");
    // A file that loads without problems keeps the problems label hidden.
    EXPECT_FALSE(Child<QLabel>(*d, "ProblemsLabel")->isVisibleTo(d.get()));
}

// First pass: accepting an unchanged dialog still returns Accepted but reports NothingWritten, and
// the file's bytes stay identical. Second pass: after one edit, every shown value is written back.
TEST_F(CodeIndentDialogTest, OkWithoutAChangeWritesNothingAndAChangeWritesValuesOnly) {
    const std::string before = Ini();
    auto d = Dialog();
    d->LoadConfiguration("standard");
    Child<QPushButton>(*d, "OKBtn")->click();
    // OK always closes with Accepted, even when there is nothing to save.
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->SaveResult(), app::ConfigurationEditor::SaveResult::NothingWritten);
    EXPECT_EQ(Ini(), before);

    d = Dialog();
    d->LoadConfiguration("standard");
    Child<QSpinBox>(*d, "Option:IndentWidth")->setValue(8);
    Child<QPushButton>(*d, "OKBtn")->click();
    const platform::IniFile ini(DataPath("config/cpp/standard.ini"));
    EXPECT_EQ(ini.ReadString("IndentWidth", "Value", ""), "8");
    // The boolean shown ticked from its default is written as "1"; the
    // other keys stay as they were.
    EXPECT_EQ(ini.ReadString("IndentCaseLabels", "Value", ""), "1");
    EXPECT_EQ(ini.ReadString("IndentCaseLabels", "Description", ""), "Indent case labels");
    EXPECT_EQ(ini.ReadString("BasedOnStyle", "Value", ""), "GNU");
    EXPECT_EQ(ini.ReadString("Categories", "1", ""), "Layout");
}

// Runs three Cancel cases. An unchanged dialog closes without a question. A changed one asks a
// Yes/No/Cancel question, and only Yes writes the file.
TEST_F(CodeIndentDialogTest, CancelAsksOnlyAfterAChange) {
    const std::string before = Ini();
    struct Case {
        app::Answer answer;
        bool written;
    };
    // No and Cancel must both leave the file as it was. Yes must change it.
    for (const Case& c : {Case{app::Answer::No, false}, Case{app::Answer::Cancel, false},
                          Case{app::Answer::Yes, true}}) {
        auto d = Dialog();
        d->LoadConfiguration("standard");
        // Unchanged: no question.
        const size_t asked = ui_.asked.size();
        Child<QPushButton>(*d, "CancelBtn")->click();
        EXPECT_EQ(ui_.asked.size(), asked);

        // A fresh dialog is needed because the first one was closed by the Cancel click.
        d = Dialog();
        d->LoadConfiguration("standard");
        // The dialog is shown so that isVisible can prove the Cancel click closed it.
        d->show();
        Child<QCheckBox>(*d, "Option:IndentCaseLabels")->setChecked(false);
        // The answer is queued before the click, because the question is asked during the click.
        ui_.answers.push_back(c.answer);
        Child<QPushButton>(*d, "CancelBtn")->click();
        ASSERT_EQ(ui_.asked.size(), asked + 1);
        EXPECT_EQ(ui_.asked.back().title, "Save Current Configuration?");
        EXPECT_EQ(ui_.asked.back().text,
                  "This configuration has been modified, would you like to save it?");
        EXPECT_TRUE(ui_.askedWithCancel.back());
        // The dialog closes whatever the answer.
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(Ini() != before, c.written);
    }
    // The Yes case runs last, so the file ends with the unticked box saved as "0".
    EXPECT_EQ(platform::IniFile(DataPath("config/cpp/standard.ini"))
                  .ReadString("IndentCaseLabels", "Value", ""),
              "0");
}

// In Add mode, the name field starts editable and empty. OK is enabled only while the field holds
// text.
TEST_F(CodeIndentDialogTest, ANewConfigurationNeedsAUsableName) {
    auto d = Dialog();
    ASSERT_TRUE(d->Open(app::EditorOpening::Add));
    d->show();
    auto* name = Child<QLineEdit>(*d, "Edit");
    auto* ok = Child<QPushButton>(*d, "OKBtn");
    EXPECT_TRUE(name->isEnabled());
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_FALSE(ok->isEnabled());
    name->setText("x");
    EXPECT_TRUE(ok->isEnabled());
    name->clear();
    EXPECT_FALSE(ok->isEnabled());

    // A name that cannot be a file name is refused; the dialog stays.
    for (const char* bad : {"../escape", ".hidden", " padded"}) {
        name->setText(bad);
        ok->click();
        EXPECT_TRUE(d->isVisible()) << bad;
        EXPECT_EQ(ui_.shown.back().title, "Code Formatting Options");
    }
    // "../escape" resolved from config/cpp would land at config/escape.ini, so that file must not
    // exist.
    EXPECT_FALSE(std::filesystem::exists(DataPath("config/escape.ini")));
    EXPECT_EQ(mainList_, std::vector<std::string>{"standard"});

    name->setText("mine");
    ok->click();
    EXPECT_FALSE(d->isVisible());
    // The default's file with the values shown written into it.
    const platform::IniFile mine(DataPath("config/cpp/mine.ini"));
    // The 3 is standard's value. Add starts from the default configuration's file, which is also
    // why its Default Value of "LLVM" is present.
    EXPECT_EQ(mine.ReadString("IndentWidth", "Value", ""), "3");
    EXPECT_EQ(mine.ReadString("IndentCaseLabels", "Value", ""), "1");
    EXPECT_EQ(mine.ReadString("BasedOnStyle", "Default Value", ""), "LLVM");
    // Opened from the window: the name joins the window's list and the file.
    EXPECT_EQ(mainList_, (std::vector<std::string>{"standard", "mine"}));
}

// Adding under "old", a file that exists but is not in the list, overwrites only the Value keys
// the dialog holds. The Description and the unrelated [Extra] section survive, and "old" is
// appended to the list.
TEST_F(CodeIndentDialogTest, AddUnderTheNameOfAnUnlistedFileKeepsItsOtherKeys) {
    Write("data/config/cpp/old.ini",
          "[IndentWidth]\r\nValue=2\r\nDescription=kept\r\n[Extra]\r\nValue=yes\r\n");
    auto d = Dialog();
    d->Open(app::EditorOpening::Add);
    Child<QLineEdit>(*d, "Edit")->setText("old");
    Child<QPushButton>(*d, "OKBtn")->click();
    const platform::IniFile ini(DataPath("config/cpp/old.ini"));
    EXPECT_EQ(ini.ReadString("IndentWidth", "Value", ""), "3");  // the dialog's value
    EXPECT_EQ(ini.ReadString("IndentWidth", "Description", ""), "kept");
    EXPECT_EQ(ini.ReadString("Extra", "Value", ""), "yes");
    EXPECT_EQ(mainList_, (std::vector<std::string>{"standard", "old"}));
}

// Rows are found by their Description caption, for example "Columns per level" for IndentWidth.
TEST_F(CodeIndentDialogTest, TheExampleFollowsTheFocusedOptionAndEnterMovesOn) {
    auto d = Dialog();
    d->LoadConfiguration("standard");
    d->show();
    auto* grid = Child<QTreeWidget>(*d, "cxVerticalGrid");
    auto* example = Child<CodeEditor>(*d, "DCMemo");
    grid->setCurrentItem(Row(*d, "Columns per level"));
    // "\n" in the example file is a line break.
    EXPECT_EQ(example->blockCount(), 2);
    EXPECT_EQ(example->toPlainText(), "int a;\nint b;");
    grid->setCurrentItem(Row(*d, "Indent case labels"));
    // A "\N" in the example file becomes a line break followed by one indent of the current
    // IndentWidth: 3 spaces here.
    EXPECT_EQ(example->toPlainText(), "if (x)\n   z;");
    // The example is formatted with the values shown, as they change.
    Child<QSpinBox>(*d, "Option:IndentWidth")->setValue(6);
    // Setting the width to 6 redraws the example with 6 spaces.
    EXPECT_EQ(example->toPlainText(), "if (x)\n      z;");
    // The width goes back to 3 so that the later expectations see 3 spaces.
    Child<QSpinBox>(*d, "Option:IndentWidth")->setValue(3);
    // A category row leaves the example as it is.
    grid->setCurrentItem(grid->topLevelItem(0));
    EXPECT_EQ(example->toPlainText(), "if (x)\n   z;");
    // An option without an example empties it.
    grid->setCurrentItem(Row(*d, "Base style"));
    EXPECT_TRUE(example->toPlainText().isEmpty());

    // Enter in an editor moves to the next option row; it does not close.
    auto* style = Child<QLineEdit>(*d, "Option:BasedOnStyle");
    // Return is sent to the Base style editor. BasedOnStyle is the only option under Basics, so
    // skipping the Layout category row, the next option row is "Indent case labels".
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(style, &enter);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(grid->currentItem(), Row(*d, "Indent case labels"));
    // Moving to that row also switched the example to that row's text.
    EXPECT_EQ(example->toPlainText(), "if (x)\n   z;");
}

// The file is broken on purpose. Category 5 does not exist, "maybe" is not a boolean, "four" is
// not a number, and there are no Default Value keys. The editor type is written in lower case.
TEST_F(CodeIndentDialogTest, ABrokenFileIsReportedAndItsUnreadableValuesKept) {
    Write("data/config/cpp/standard.ini",
          "[Categories]\r\n0=Only\r\n"
          "[IndentCaseLabels]\r\nCategory=5\r\nEditor "
          "Type=boolean\r\nValue=maybe\r\nDescription=Tabs\r\n"
          "[IndentWidth]\r\nCategory=0\r\nEditor Type=numeric\r\nValue=four\r\n"
          "Description=Width\r\n"
          "[BasedOnStyle]\r\nCategory=0\r\nEditor Type=text\r\nValue=LLVM\r\nDescription=Base\r\n");
    auto d = Dialog();
    d->LoadConfiguration("standard");
    // isHidden is used because the dialog is never shown, so isVisible would be false either way.
    EXPECT_FALSE(Child<QLabel>(*d, "ProblemsLabel")->text().isEmpty());
    EXPECT_FALSE(Child<QLabel>(*d, "ProblemsLabel")->isHidden());
    // The row without a category still shows, at the top level.
    auto* grid = Child<QTreeWidget>(*d, "cxVerticalGrid");
    QTreeWidgetItem* tabs = Row(*d, "Tabs");
    ASSERT_NE(tabs, nullptr);
    // Index 0 is the category "Only", so the orphan row comes right after it at the top level.
    EXPECT_EQ(grid->indexOfTopLevelItem(tabs), 1);

    auto* style = Child<QLineEdit>(*d, "Option:BasedOnStyle");
    style->setText("GNU");
    // QLineEdit::setText does not emit textEdited, so the signal is emitted by hand to count as a
    // user's edit.
    Q_EMIT style->textEdited("GNU");
    Child<QPushButton>(*d, "OKBtn")->click();
    const platform::IniFile ini(DataPath("config/cpp/standard.ini"));
    EXPECT_EQ(ini.ReadString("BasedOnStyle", "Value", ""), "GNU");
    // Values the dialog could not read are written back exactly as found, and so is the unknown
    // category number.
    EXPECT_EQ(ini.ReadString("IndentCaseLabels", "Value", ""), "maybe");
    EXPECT_EQ(ini.ReadString("IndentWidth", "Value", ""), "four");
    EXPECT_EQ(ini.ReadString("IndentCaseLabels", "Category", ""), "5");
}

// ModalDriver runs its callback on the dialog that the action opens modally. It edits one value
// and presses OK.
TEST_F(CodeIndentDialogTest, CodeFormattingOptionsEditsTheDefaultFromTheWindow) {
    Start();
    ModalDriver<TCodeIndentDlg> driver([](TCodeIndentDlg& d) {
        EXPECT_EQ(Child<QLineEdit>(d, "Edit")->text(), "standard");
        EXPECT_FALSE(Child<QLineEdit>(d, "Edit")->isEnabled());
        Child<QLineEdit>(d, "Option:BasedOnStyle")->setText("Mozilla");
        // setText alone does not emit textEdited, so the edit is signalled by hand to mark it as
        // made.
        Q_EMIT Child<QLineEdit>(d, "Option:BasedOnStyle")->textEdited("Mozilla");
        Child<QPushButton>(d, "OKBtn")->click();
    });
    EXPECT_EQ(Act("ConfigureSourceCodeFormatter")->shortcut(), QKeySequence("Ctrl+F8"));
    Act("ConfigureSourceCodeFormatter")->trigger();
    EXPECT_EQ(platform::IniFile(DataPath("config/cpp/standard.ini"))
                  .ReadString("BasedOnStyle", "Value", ""),
              "Mozilla");
    // Editing an existing configuration from the window leaves the window's list of names
    // unchanged.
    EXPECT_EQ(window_->IndentConfigurationNames(), std::vector<std::string>{"standard"});
}

}  // namespace
}  // namespace lumetra::gui
