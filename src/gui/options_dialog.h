#pragma once
// TOptionsDlg: "Options", the general settings of Options.ini, the global
// hot keys, the shortcuts of the ten convert commands (HotKeys.ini), the
// window's look and the management of the indent configurations. Values are
// loaded when the dialog is made and written by OK; Cancel writes nothing
// (a shortcut given with "A&ssign" stays for the session, as the command
// took it at once). The main window applies the look and registers the
// global hot keys again after OK.
//
// Object names: "OptionsDlg", "PageControl" (the tabs); "Ge&neral":
// "ListBox", "AddBtn", "EditBtn", "CopyBtn", "DeleteBtn", "SetAsDefBtn",
// "cbMinimized", "Combo_UI"; "Ad&vanced": "udWidth" and "udHeight" (spin
// boxes whose text fields are "Edit_Width" and "Edit_Height"),
// "cbSetupDialog", "cbOpenAfterExport", "HotKey1", "HotKey2", "HotKey3";
// "&Conversion": "cbDefaultExportFormat", "ListBox1", "HotKey4",
// "AssignHKBtn"; "OKBtn", "CancelBtn".

#include <QDialog>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <functional>
#include <string>
#include <vector>

#include "app/desktop/desktop_commands.h"
#include "app/indent/indent_config.h"

class QAction;
class QCheckBox;
class QComboBox;
class QKeySequence;
class QKeySequenceEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace lumetra::syntax {
class TSyntaxParser;
}

namespace lumetra::gui {

class TCodeIndentDlg;

// A list that reports a change of its selected entry: OnChange comes once
// for each new index, whatever selected it.
class TMyListBox : public QListWidget {
    Q_OBJECT

  public:
    explicit TMyListBox(QWidget* parent = nullptr);
    int LastItemIndex() const { return lastItemIndex_; }

  signals:
    void OnChange();

  private:
    int lastItemIndex_ = -1;
};

// Draws the configuration names: no selection colour, the default one in
// red and bold.
class ConfigurationListDelegate : public QStyledItemDelegate {
  public:
    ConfigurationListDelegate(const app::ConfigurationStore& store, QObject* parent)
        : QStyledItemDelegate(parent), store_(store) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  private:
    const app::ConfigurationStore& store_;
};

struct OptionsSetup {
    std::string dataFolder;
    // Borrowed; questions and messages. Must not be null.
    app::IUserDialogs* dialogs = nullptr;
    // Borrowed; the configuration editor's example colouring.
    syntax::TSyntaxParser* parser = nullptr;
    // The main window's current look.
    app::BarStyle barStyle = app::BarStyle::Office2003;
    // The ten convert commands in app::kConvertCommandNames order.
    std::vector<QAction*> convertCommands;
    // Borrowed; the main window's list of configurations, and what makes it
    // show a change of it.
    std::vector<std::string>* mainList = nullptr;
    std::function<void()> mainListChanged;
};

class TOptionsDlg : public QDialog {
    Q_OBJECT

  public:
    explicit TOptionsDlg(OptionsSetup setup, QWidget* parent = nullptr);
    ~TOptionsDlg() override;

    // The look chosen (Combo_UI's index and text).
    int LookIndex() const;
    std::string LookText() const;
    // The three global hot keys as written to Options.ini.
    std::string IndentHotKeyText() const;
    std::string ConvertHotKeyText() const;
    std::string ActivationHotKeyText() const;

    const std::vector<std::string>& Configurations() const { return configurations_; }

    void accept() override;  // OKBtnClick

    // Runs each editor of the configurations; tests replace it to drive the
    // editor without a modal loop. Returns the dialog's result.
    std::function<int(TCodeIndentDlg&)> execEditor;

  private:
    void FormCreate();
    void ListBox1Change();
    void AssignHKBtnClick();
    void AddBtnClick();
    void ListBoxDblClick();
    void CopyBtnClick();
    void DeleteBtnClick();
    void SetAsDefBtnClick();
    void OpenEditor(app::EditorOpening opening);
    std::string SelectedConfiguration() const;
    void ShowConfigurations();
    void MainListChanged();
    QAction* SelectedCommand() const;

    OptionsSetup setup_;
    app::ConfigurationStore store_;
    std::vector<std::string> configurations_;
    QTabWidget* pages_ = nullptr;
    QListWidget* listBox_ = nullptr;
    QCheckBox* minimized_ = nullptr;
    QComboBox* look_ = nullptr;
    QSpinBox* width_ = nullptr;
    QSpinBox* height_ = nullptr;
    QCheckBox* setupDialog_ = nullptr;
    QCheckBox* openAfterExport_ = nullptr;
    QKeySequenceEdit* hotKeys_[4] = {};
    QComboBox* exportFormat_ = nullptr;
    TMyListBox* commands_ = nullptr;
};

// The toolkit's text form of a shortcut ("Ctrl+*"), empty for none.
std::string ShortcutText(const QKeySequence& keys);

}  // namespace lumetra::gui
