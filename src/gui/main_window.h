#pragma once
// TMainForm: the desktop program's main window. It builds its menus and
// tool bars from the command table of app/desktop/desktop_commands.h, shows the two
// editors of the Single File tab, and hands every command to app::MainForm,
// which does the work through the same functions as lumetra-cli. Questions,
// messages and file dialogs go through app::IUserDialogs, so tests answer
// them; every action and panel has the object name of its component.

#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/desktop/desktop_commands.h"
#include "app/desktop/file_list.h"
#include "app/desktop/hot_keys.h"
#include "app/desktop/main_form.h"
#include "app/desktop/tray_state.h"
#include "app/user_messages.h"
#include "syntax/parser.h"

class QAction;
class QActionGroup;
class QLabel;
class QFileSystemModel;
class QListView;
class QListWidget;
class QMenu;
class QMimeData;
class QSplitter;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QToolBar;
class QTreeView;
class QWidget;

namespace lumetra::gui {

class CodeEditor;
class IPrintDialogs;
class PrintSupport;
class TWait2Dlg;

// How a main window starts.
struct MainFormSetup {
    // The data folder; platform::DataFolder() when empty.
    std::string dataFolder;
    // The command line without the program name.
    std::vector<std::string> args;
    // Borrowed; Qt's message boxes and file dialogs when null.
    app::IUserDialogs* dialogs = nullptr;
    // Borrowed; the display system's global hot keys when null.
    app::IHotKeyService* hotKeys = nullptr;
    // Borrowed; Qt's page setup, print and preview dialogs when null.
    IPrintDialogs* printDialogs = nullptr;
};

class TMainForm : public QMainWindow, private app::IMainView {
    Q_OBJECT

  public:
    using Setup = MainFormSetup;

    explicit TMainForm(Setup setup = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    app::MainForm& Logic() { return *logic_; }
    // Options.ini asked for a minimized start.
    bool StartsMinimized() const { return startMinimized_; }
    app::BarStyle LookAndFeel() const { return barStyle_; }
    std::uint16_t ActivationHotKeyId() const { return activationHotKeyId_; }
    std::uint16_t IndentHotKeyId() const { return indentHotKeyId_; }
    std::uint16_t ConvertHotKeyId() const { return convertHotKeyId_; }

    // A later start's command line: brings the window forward and carries
    // the request out.
    void HandleCommandLine(const std::vector<std::string>& args);

    // ---- ending ----
    // A request from outside to end (SIGTERM, SIGHUP, SIGINT): the window
    // closes as its title bar's button closes it, asking about unsaved
    // edits. A running command (a tool, a batch) ends first; a dialog the
    // user has open is cancelled first, as Escape would.
    void CloseWhenPossible();
    // The session ends (logout, shutdown): true when it may. With leave to
    // ask (`mayAsk`), unsaved edits bring the Save / Discard / Cancel
    // question, and Cancel (or a save that did not happen) keeps the session;
    // without it they are kept as a new file (app::KeepUnsavedText, in the
    // home folder when they cannot go beside the open file) and a later close
    // does not ask again.
    bool SessionMayEnd(bool mayAsk);

  signals:
    // The window was closed and the program should end.
    void Closed();

  public:
    // ---- the Multiple Files list ----
    const std::vector<std::string>& ListedFiles() const { return fileList_.Entries(); }
    // Set by every attempt to add to the list and by every deletion.
    bool ProjectModified() const { return fileList_.Modified(); }
    // The list's additions (the open dialog's choice, a drop from the file
    // manager): each path trimmed, and skipped when empty, not a C or C++
    // source, or listed already (ignoring case).
    void AddFilesToList(const std::vector<std::string>& paths);
    // Shows `folder` in the folder browser: selected in the tree, its
    // accepted files in the file list.
    void BrowseFolder(const std::string& folder);

    // The printing objects; null before the first print command.
    PrintSupport* Printing() const { return printing_.get(); }

    // ---- the "Indent &Configurations" list ----
    std::vector<std::string> IndentConfigurationNames() const;
    // Shows `names`; the chosen configuration stays chosen while listed.
    void SetIndentConfigurationNames(const std::vector<std::string>& names);

    // ---- global hot keys, the tray icon and the Help menu ----
    // A registered hot key was pressed: the Indent and Convert hot keys put
    // the clipboard into the input editor and indent or convert it; every
    // hot key then shows the window.
    void HotKeyManagerHotKeyPressed(app::HotKeyValue value, std::uint16_t id);
    // The click on the tray icon: the window comes back, the icon goes.
    void CoolTrayIconClick();
    // Brings the window forward, also out of the tray.
    void ShowFromTray();
    const app::TrayState& Tray() const { return *tray_; }
    // Tells the user of hot keys that could not be registered since the
    // last report; the window does it at start and whenever it becomes
    // active (after the Options dialog, say).
    void ReportHotKeyProblems();

  public slots:
    void ExportSingleFileClick();
    void ConvertToHTMLClick();
    void ConvertToPDFClick();
    void ConvertToRTFClick();
    void ConvertToLotusClick();
    void ConvertToBitmapClick();
    void ConvertToPNGClick();
    void ConvertToJPGClick();
    void ConvertToSVGClick();
    void ConvertToQuattroProClick();
    void ConvertToExcelClick();
    void IndentConfigurationsClick();
    void ToogleFocusClick();
    void CloseThisFileClick();
    void ExitBtnClick();
    void UndoClick();
    void RedoClick();
    void CutClick();
    void CopyBtnClick();
    void PasteClick();
    void SelectAllClick();
    void DeleteClick();
    void FindClick();
    void FindNextClick();
    void ReplaceClick();
    void OpenFileClick();
    void SaveFileClick();
    void PasteFromClipBoardClick();
    void SaveOutputClick();
    void PreviewClick();
    void MaximizeInputPanelClick();
    void MaximizeInputPanel2Click();
    void SplitVerticalClick();
    void SplitHorizontalClick();

  protected:
    // The configuration editor, printing and the Options dialog.
    virtual void ConfigureSourceCodeFormatterClick();
    virtual void PageSetupClick();
    virtual void PrintPreviewClick();
    virtual void PrintClick();
    virtual void OptionsClick();
    // The Multiple Files list's commands.
    virtual void AddFileClick();
    virtual void DeleteFileBtnClick();
    virtual void EditSelectedItemClick();
    // The batch export of the list to `type`, under its progress dialog.
    virtual void StartBatchExport(app::ExportType type);
    // The formatter over every listed file, in place with backups.
    virtual void IndentFileList(const std::string& configuration);
    // The tray and the Help menu.
    virtual void MinimizeToSystemTrayClick();
    virtual void HomePageClick();
    virtual void CheckForUpdatesClick();
    virtual void TechnicalSupportClick();
    virtual void AboutBtnClick();

    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private slots:
    void EditorOptionsClick();

  private:
    // ---- app::IMainView ----
    int ActiveTab() override;
    exporting::TDCMemo& InputMemo() override;
    bool InputEmpty() override;
    bool InputModified() override;
    void LoadInput(const std::string& path) override;
    void SaveInput(const std::string& path) override;
    void ClearInput() override;
    void PasteIntoInput() override;
    bool OutputEmpty() override;
    app::OutputKind OutputHolds() override;
    void LoadOutput(const std::string& path, app::OutputKind kind) override;
    void SetOutputText(const std::string& text, app::OutputKind kind) override;
    void SaveOutput(const std::string& path) override;
    void ClearOutput() override;
    void SetCaption(const std::string& caption) override;
    std::string ChosenConfiguration() override;
    void ToolStarted() override;
    void ToolStep() override;
    void ToolEnded() override;
    void StartBatch(app::ExportType type) override;
    void IndentList(const std::string& configuration) override;
    void PrintPreview() override;

    void CreateActions();
    void CreateMenus();
    void CreateToolBars();
    void CreateWorkspace();
    void CreateStatusBar();
    void StartUp(const Setup& setup);
    void LoadIndentConfigurations();
    void ApplyTabState();
    void ApplyLook(app::BarStyle style);
    void RestoreProperties();
    void SaveSettings();
    void ApplyConvertShortcuts();
    void ResolveShortcutClashes();
    void EditorFocusChanged(QWidget* now);
    void ShowReadOnlyMessage();
    void SetOutputParser(app::OutputKind kind);
    bool DropFiles(const QMimeData* mime, bool drop);
    void CreateMultipleFiles();
    // A drag over or a drop onto ListBox: from the folder browser's file
    // list, or files from the system's file manager. False when refused.
    bool ListBoxDragDrop(const QMimeData* mime, bool drop);
    void RefreshListBox();
    // The editor that has the focus, or nullptr.
    CodeEditor* FocusedEditor() const;
    void SetOutputAlign(Qt::Orientation orientation);
    QAction* Action(const char* name) const;
    void Connect(const char* name, void (TMainForm::*slot)());
    void StartHotKeysAndTray(const std::string& note);
    void ApplyTrayEffect(app::TrayState::Effect effect);

    std::string dataFolder_;
    std::vector<std::string> args_;
    std::unique_ptr<app::IUserDialogs> ownDialogs_;
    app::IUserDialogs* dialogs_ = nullptr;
    std::unique_ptr<app::IHotKeyService> ownHotKeys_;
    app::IHotKeyService* hotKeys_ = nullptr;
    std::unique_ptr<app::MainForm> logic_;

    syntax::TSyntaxParser syntaxParser_;   // the input's, C++ colouring
    syntax::TSyntaxParser syntaxParser1_;  // the output's after an HTML conversion
    app::OutputKind outputKind_ = app::OutputKind::Nothing;

    std::map<std::string, QAction*> actions_;
    QMenu* indentConfigurations_ = nullptr;
    QActionGroup* configurationGroup_ = nullptr;
    std::string chosenConfiguration_;
    std::map<std::string, QMenu*> menus_;
    QToolBar* standardBar_ = nullptr;
    QToolBar* editBar_ = nullptr;
    QToolBar* singleFileBar_ = nullptr;
    QToolBar* outputBar_ = nullptr;
    QToolBar* multipleFilesBar_ = nullptr;
    QTabWidget* pageControl_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QWidget* inputPanel_ = nullptr;
    QWidget* outputPanel_ = nullptr;
    CodeEditor* input_ = nullptr;
    CodeEditor* output_ = nullptr;
    QListWidget* listBox_ = nullptr;
    app::FileList fileList_;
    QFileSystemModel* folderModel_ = nullptr;
    QFileSystemModel* fileModel_ = nullptr;
    QTreeView* shellTreeView_ = nullptr;
    QListView* shellListView_ = nullptr;
    QLabel* statusText_ = nullptr;
    QLabel* keyboardState_ = nullptr;
    QTimer* timer_ = nullptr;
    QPointer<TWait2Dlg> wait_;
    QWidget* focusBeforeTool_ = nullptr;

    bool startMinimized_ = false;
    app::BarStyle barStyle_ = app::BarStyle::Office2003;
    std::uint16_t activationHotKeyId_ = 0;
    std::uint16_t indentHotKeyId_ = 0;
    std::uint16_t convertHotKeyId_ = 0;
    bool settingsSaved_ = false;
    // An outside request to close waits for a running command.
    QTimer* closeRetry_ = nullptr;
    // The user let the edits go (or they were kept elsewhere) as the session
    // ended; typing anew clears it.
    bool discardApproved_ = false;
    void TryClosing();

    // Command lines of later starts that came while a command was busy.
    void RunPendingCommandLines();
    std::vector<std::vector<std::string>> pendingCommandLines_;

    // ---- printing
    enum class PrintOperation { PageSetup, Preview, Print };
    void RunPrintCommand(PrintOperation operation);
    // Makes the printing objects on first use and gives their dialogs the
    // window's look.
    PrintSupport& SetupPrintingUI();
    IPrintDialogs* printDialogs_ = nullptr;
    std::unique_ptr<PrintSupport> printing_;
    // The tray icon and when it shows.
    std::unique_ptr<app::TrayState> tray_;
    QSystemTrayIcon* trayIcon_ = nullptr;
    bool hotKeyReportPending_ = false;
};

}  // namespace lumetra::gui
