#pragma once
// TCodeIndentDlg: "Code Formatting Options", the editor of one indent
// configuration, as widgets over app::ConfigurationEditor. The grid is built
// from the configuration file itself: one bold row per category, under it
// one row per option with a check box, a spin box or a line edit by the
// option's editor type. The focused option's C++ example shows below the
// grid, coloured by the C++ parser and formatted with the values shown
// (as written when they make no style the formatter takes).
//
// Object names: "CodeIndentDlg"; "Edit" (the name field), "cxVerticalGrid",
// "DCMemo" (the example), "ProblemsLabel" (what is wrong with the file, hidden
// when nothing is), "OKBtn", "CancelBtn". An option row's editor is named
// "Option:" + its section name.

#include <QDialog>
#include <string>

#include "app/indent/indent_config.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace lumetra::syntax {
class TSyntaxParser;
}

namespace lumetra::gui {

class CodeEditor;

struct CodeIndentSetup {
    std::string dataFolder;
    // Borrowed; messages and the question of Cancel. Must not be null.
    app::IUserDialogs* dialogs = nullptr;
    // Borrowed; the example's colouring (the main window's C++ parser).
    // Plain text when null.
    syntax::TSyntaxParser* parser = nullptr;
    // The lists a saved name joins (see app::ConfigurationLists).
    app::ConfigurationLists lists;
};

class TCodeIndentDlg : public QDialog {
    Q_OBJECT

  public:
    explicit TCodeIndentDlg(CodeIndentSetup setup, QWidget* parent = nullptr);
    ~TCodeIndentDlg() override;

    // A file path or a configuration name; see app::ConfigurationEditor.
    void LoadConfiguration(const std::string& fileNameOrName);
    // Opens as app::ConfigurationEditor::Open does (the name field enabled
    // and empty for a new configuration). False when there is nothing to
    // open (Edit or Copy without a name).
    bool Open(app::EditorOpening opening, const std::string& selectedName = {});

    app::ConfigurationEditor& Editor() { return editor_; }
    // What OK or Cancel did.
    app::ConfigurationEditor::SaveResult SaveResult() const { return saveResult_; }

    void accept() override;  // OKBtnClick
    void reject() override;  // CancelBtnClick

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OpenAsNew();
    void BuildGrid();
    QWidget* MakeEditor(const app::OptionRow& row);
    void ShowName();
    void EditChange();
    void cxVerticalGridItemChanged(QTreeWidgetItem* current);
    void ShowExample(const std::string& example);
    void RefreshExample();
    // Saves through the editor; false (the dialog stays) when it could not.
    bool SaveConfiguration(app::ConfigurationEditor::SaveResult result, const std::string& why);
    void FocusNextRow(QWidget* from);
    std::vector<QTreeWidgetItem*> OptionItems() const;

    CodeIndentSetup setup_;
    app::ConfigurationStore store_;
    app::ConfigurationEditor editor_;
    app::ConfigurationEditor::SaveResult saveResult_ =
        app::ConfigurationEditor::SaveResult::NothingWritten;
    QLineEdit* name_ = nullptr;
    QTreeWidget* grid_ = nullptr;
    std::string exampleText_;  // the example as code_example.txt has it
    CodeEditor* example_ = nullptr;
    QLabel* problems_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace lumetra::gui
