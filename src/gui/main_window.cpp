/*
 * Builds the main window and wires it to the app::MainForm held in logic_. Commands come from
 * app::MainCommands as named actions, and each slot either acts on the widgets or hands over to
 * logic_, which drives the window back through the app::IMainView methods. Tab 0 holds an editable
 * input editor and a read-only output editor in one splitter; tab 1 holds a folder browser that
 * feeds a file list. The actions must exist before the workspace, menus and bars look them up by
 * name. Closing asks about unsaved input unless a discard was approved, and later starts wait
 * while a tool or batch runs.
 */
#include "gui/main_window.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPalette>
#include <QScreen>
#include <QSessionManager>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/desktop/command_line.h"
#include "app/export/output_naming.h"
#include "app/export/paged_setup.h"
#include "app/export/print_command.h"
#include "app/indent/formatter_config.h"
#include "app/indent/indent_config.h"
#include "app/settings.h"
#include "gui/code_editor.h"
#include "gui/code_indent_dialog.h"
#include "gui/editor_options_dialog.h"
#include "gui/look.h"
#include "gui/options_dialog.h"
#include "gui/printing.h"
#include "gui/qt_dialogs.h"
#include "gui/system_hot_keys.h"
#include "gui/wait2_dialog.h"
#include "gui/wait_dialog.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/richedit/document.h"
#include "platform/shell.h"
#include "platform/source_text.h"

namespace lumetra::gui {

namespace {

// Starting window size; the splitters are divided from the width, e.g. 900 / 2 gives each Single
// File panel 450 and 900 / 3 gives the folder browser 300.
constexpr int kDesignedWidth = 900;
constexpr int kDesignedHeight = 640;

// A titled panel: a title bar over a tool bar over the content.
QWidget* MakePanel(QWidget* parent, const char* name, const QString& title, const QString& caption,
                   QToolBar* bar, QWidget* content) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    panel->setWindowTitle(caption);
    panel->setAccessibleName(caption);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* label = new QLabel(title, panel);
    label->setObjectName(QString(name) + "Title");
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setContentsMargins(4, 2, 4, 2);
    label->setAutoFillBackground(true);
    // The title uses the palette's Mid colour, which BarStylePalette sets for looks with their own
    // colours, so the title bar follows the look.
    label->setBackgroundRole(QPalette::Mid);
    layout->addWidget(label);
    // A null bar gives a panel of title and content only; a bar that is given is reparented into
    // the panel.
    if (bar != nullptr) {
        bar->setParent(panel);
        layout->addWidget(bar);
    }
    // Stretch 1 gives all spare height to the content, none to the title or bar.
    layout->addWidget(content, 1);
    return panel;
}

// Marks a drag that started in the folder browser's file list, whose
// selection ListBox then takes.
constexpr const char* kFileListDrag = "application/x-lumetra-file-list";

// File model of the folder browser. It behaves like QFileSystemModel, except that each drag it
// starts also carries the kFileListDrag marker. ListBoxDragDrop uses the marker to take the
// browser's selection instead of the dragged URLs.
class FileListModel final : public QFileSystemModel {
  public:
    using QFileSystemModel::QFileSystemModel;
    QMimeData* mimeData(const QModelIndexList& indexes) const override {
        QMimeData* mime = QFileSystemModel::mimeData(indexes);
        // A null mime data from the base class is returned unchanged, without the marker.
        if (mime != nullptr) mime->setData(kFileListDrag, QByteArray("1"));
        return mime;
    }
};

}  // namespace

// Dialogs and hot keys are borrowed when Setup supplies them and created and owned otherwise. The
// owned one sits in ownDialogs_ or ownHotKeys_, and dialogs_ and hotKeys_ point at whichever is in
// use.
TMainForm::TMainForm(Setup setup, QWidget* parent) : QMainWindow(parent) {
    setObjectName("MainForm");
    dataFolder_ = setup.dataFolder.empty() ? platform::DataFolder() : setup.dataFolder;
    // Ensures a trailing slash, e.g. "/home/u/data" becomes "/home/u/data/".
    if (dataFolder_.back() != '/') dataFolder_ += '/';
    args_ = setup.args;
    if (setup.dialogs != nullptr) {
        dialogs_ = setup.dialogs;
    } else {
        ownDialogs_ = std::make_unique<QtUserDialogs>(this);
        dialogs_ = ownDialogs_.get();
    }
    printDialogs_ = setup.printDialogs;
    std::string hotKeyNote;
    if (setup.hotKeys != nullptr) {
        hotKeys_ = setup.hotKeys;
    } else {
        // The system hot-key service may come with a note, which is kept for StartHotKeysAndTray
        // once the window is built.
        SystemHotKeys system = CreateSystemHotKeys();
        ownHotKeys_ = std::move(system.service);
        hotKeyNote = std::move(system.note);
        hotKeys_ = ownHotKeys_.get();
    }
    logic_ = std::make_unique<app::MainForm>(dataFolder_, static_cast<app::IMainView&>(*this),
                                             *dialogs_);

    // This order is needed. The workspace and bars look actions up by name, the menus hook into
    // input_, output_ and listBox_ from the workspace, and StartUp reaches the menus through
    // ApplyTabState.
    CreateActions();
    CreateWorkspace();
    CreateMenus();
    CreateToolBars();
    CreateStatusBar();
    setAcceptDrops(true);
    // Designed size first; RestoreProperties, called from StartUp, may replace it with the stored
    // geometry.
    resize(kDesignedWidth, kDesignedHeight);
    StartUp(setup);
    StartHotKeysAndTray(hotKeyNote);
}

TMainForm::~TMainForm() {
    // The children outlive this part of the window: nothing of theirs may
    // call back into it.
    disconnect(qApp, nullptr, this, nullptr);
    // The hot keys live as long as the window; a borrowed service outlives it.
    hotKeys_->SetPressedHandler(nullptr);
    // An identifier of 0 marks a hot key that was never registered, so it is skipped.
    for (const std::uint16_t id : {activationHotKeyId_, indentHotKeyId_, convertHotKeyId_}) {
        if (id != 0) hotKeys_->Unregister(id);
    }
    // The filters installed in CreateWorkspace are removed, so the surviving editors stop routing
    // events to eventFilter.
    for (CodeEditor* editor : {input_, output_}) {
        editor->removeEventFilter(this);
        editor->viewport()->removeEventFilter(this);
    }
    // The editors are Qt children and outlive the members: they must stop
    // using the parsers first.
    input_->SetSyntaxParser(nullptr);
    output_->SetSyntaxParser(nullptr);
}

// Returns null for a name not in actions_. Most callers use the result without a check, so names
// passed in must be ones app::MainCommands defines.
QAction* TMainForm::Action(const char* name) const {
    const auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second;
}

// Binds an action's triggered signal, looked up by name, to a no-argument slot of this window.
void TMainForm::Connect(const char* name, void (TMainForm::*slot)()) {
    connect(Action(name), &QAction::triggered, this, slot);
}

void TMainForm::CreateActions() {
    // Each command becomes one QAction owned by the window and keyed by name in actions_; a
    // repeated name would overwrite the earlier map entry.
    for (const app::CommandEntry& spec : app::MainCommands()) {
        auto* action =
            new QAction(QString::fromUtf8(spec.caption.data(), spec.caption.size()), this);
        action->setObjectName(QString::fromUtf8(spec.name.data(), spec.name.size()));
        if (!spec.shortcut.empty()) {
            action->setShortcut(
                QKeySequence(QString::fromUtf8(spec.shortcut.data(), spec.shortcut.size())));
        }
        action->setCheckable(spec.checkable);
        if (spec.bold) {
            QFont font = action->font();
            font.setBold(true);
            action->setFont(font);
        }
        // The status tip is the caption without mnemonic marks, e.g. "&Open File" becomes "Open
        // File".
        QString tip = action->text();
        tip.remove('&');
        action->setStatusTip(tip);
        // Shortcuts work whatever bar or menu shows the command.
        addAction(action);
        actions_[std::string(spec.name)] = action;
    }
    // Checked from the start because the splitter begins horizontal, with the panels side by side,
    // which is the SplitVertical state that SplitVerticalClick sets.
    Action("SplitVertical")->setChecked(true);

    Connect("ExportSingleFile", &TMainForm::ExportSingleFileClick);
    Connect("ConvertToHTML", &TMainForm::ConvertToHTMLClick);
    Connect("ConvertToPDF", &TMainForm::ConvertToPDFClick);
    Connect("ConvertToRTF", &TMainForm::ConvertToRTFClick);
    Connect("ConvertToLotus", &TMainForm::ConvertToLotusClick);
    Connect("ConvertToBitmap", &TMainForm::ConvertToBitmapClick);
    Connect("ConvertToPNG", &TMainForm::ConvertToPNGClick);
    Connect("ConvertToJPG", &TMainForm::ConvertToJPGClick);
    Connect("ConvertToSVG", &TMainForm::ConvertToSVGClick);
    Connect("ConvertToQuattroPro", &TMainForm::ConvertToQuattroProClick);
    Connect("ConvertToExcel", &TMainForm::ConvertToExcelClick);
    Connect("IndentCode", &TMainForm::IndentConfigurationsClick);
    Connect("ConfigureSourceCodeFormatter", &TMainForm::ConfigureSourceCodeFormatterClick);
    Connect("PageSetup", &TMainForm::PageSetupClick);
    Connect("PrintPreview", &TMainForm::PrintPreviewClick);
    // Design and PrintPreview both run the preview.
    Connect("Design", &TMainForm::PrintPreviewClick);
    Connect("Print", &TMainForm::PrintClick);
    Connect("ToogleFocus", &TMainForm::ToogleFocusClick);
    Connect("MinimizeToSystemTray", &TMainForm::MinimizeToSystemTrayClick);
    Connect("CloseThisFile", &TMainForm::CloseThisFileClick);
    Connect("ExitBtn", &TMainForm::ExitBtnClick);
    Connect("Undo", &TMainForm::UndoClick);
    Connect("Redo", &TMainForm::RedoClick);
    Connect("Cut", &TMainForm::CutClick);
    Connect("CopyBtn", &TMainForm::CopyBtnClick);
    Connect("Paste", &TMainForm::PasteClick);
    Connect("SelectAll", &TMainForm::SelectAllClick);
    Connect("Delete", &TMainForm::DeleteClick);
    Connect("Find", &TMainForm::FindClick);
    Connect("FindNext", &TMainForm::FindNextClick);
    Connect("Replace", &TMainForm::ReplaceClick);
    Connect("OpenFile", &TMainForm::OpenFileClick);
    Connect("SaveFile", &TMainForm::SaveFileClick);
    Connect("PasteFromClipBoard", &TMainForm::PasteFromClipBoardClick);
    Connect("SaveOutput", &TMainForm::SaveOutputClick);
    Connect("Preview", &TMainForm::PreviewClick);
    Connect("MaximizeInputPanel", &TMainForm::MaximizeInputPanelClick);
    Connect("MaximizeInputPanel2", &TMainForm::MaximizeInputPanel2Click);
    Connect("SplitVertical", &TMainForm::SplitVerticalClick);
    Connect("SplitHorizontal", &TMainForm::SplitHorizontalClick);
    Connect("AddFile", &TMainForm::AddFileClick);
    Connect("DeleteFileBtn", &TMainForm::DeleteFileBtnClick);
    Connect("EditSelectedItem", &TMainForm::EditSelectedItemClick);
    Connect("Options", &TMainForm::OptionsClick);
    Connect("EditorOptions", &TMainForm::EditorOptionsClick);
    Connect("HomePage", &TMainForm::HomePageClick);
    Connect("CheckForUpdates", &TMainForm::CheckForUpdatesClick);
    Connect("TechnicalSupport", &TMainForm::TechnicalSupportClick);
    Connect("AboutBtn", &TMainForm::AboutBtnClick);

    // Filled by SetIndentConfigurationNames; the exclusive group keeps at most one configuration
    // checked.
    indentConfigurations_ = new QMenu(tr("Indent &Configurations"), this);
    indentConfigurations_->setObjectName("IndentConfigurations");
    configurationGroup_ = new QActionGroup(this);
    configurationGroup_->setExclusive(true);
}

void TMainForm::CreateMenus() {
    menuBar()->setObjectName("MenuBar");
    // An entry "|" is a separator. Any other entry must name an existing action, since actions_.at
    // throws std::out_of_range otherwise.
    for (const app::MenuEntry& spec : app::MainMenus()) {
        QMenu* menu =
            menuBar()->addMenu(QString::fromUtf8(spec.caption.data(), spec.caption.size()));
        menu->setObjectName(QString::fromUtf8(spec.name.data(), spec.name.size()));
        // The menu's own action is named after the menu plus "Item", e.g. EditMenu gives
        // EditMenuItem. ApplyTabState shows and hides menus through this action.
        menu->menuAction()->setObjectName(menu->objectName() + "Item");
        for (std::string_view entry : spec.entries) {
            if (entry == "|") {
                menu->addSeparator();
            } else {
                menu->addAction(actions_.at(std::string(entry)));
            }
        }
        menus_[std::string(spec.name)] = menu;
    }
    // The editors' context menu is the Edit menu.
    for (CodeEditor* editor : {input_, output_}) {
        editor->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(editor, &QWidget::customContextMenuRequested, this,
                [this, editor](const QPoint& p) {
                    // The menu pops up at the click point, mapped from the editor's coordinates to
                    // the screen's.
                    menus_.at("EditMenu")->exec(editor->mapToGlobal(p));
                });
    }
    listBox_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The file list's context menu is the Multiple Files menu, found by name in menus_.
    connect(listBox_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        menus_.at("MultipleFilesMenu")->exec(listBox_->mapToGlobal(p));
    });
}

void TMainForm::CreateToolBars() {
    standardBar_ = new QToolBar(tr("Standard"), this);
    standardBar_->setObjectName("StandardToolbar");
    standardBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Builds a split button: a click runs the main action and the arrow opens the menu. The button
    // copies the action's font, so a bold command stays bold in the bar.
    auto addDropDown = [this](QAction* main, QMenu* menu) {
        auto* button = new QToolButton(standardBar_);
        button->setObjectName(main->objectName() + "Button");
        button->setDefaultAction(main);
        button->setMenu(menu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setFont(main->font());
        standardBar_->addWidget(button);
    };
    auto* convertMenu = new QMenu(this);
    convertMenu->setObjectName("ConvertDropDown");
    // Lists the commands named in app::kConvertCommandNames, the same list OptionsClick passes to
    // the options dialog.
    for (std::string_view name : app::kConvertCommandNames) {
        convertMenu->addAction(actions_.at(std::string(name)));
    }
    addDropDown(Action("ExportSingleFile"), convertMenu);
    auto* indentMenu = new QMenu(this);
    indentMenu->setObjectName("IndentDropDown");
    indentMenu->addAction(Action("ConfigureSourceCodeFormatter"));
    // The configuration entries that SetIndentConfigurationNames adds appear under this drop-down.
    indentMenu->addMenu(indentConfigurations_);
    addDropDown(Action("IndentCode"), indentMenu);
    auto* printMenu = new QMenu(this);
    printMenu->setObjectName("PrintDropDown");
    printMenu->addAction(Action("PrintPreview"));
    printMenu->addAction(Action("PageSetup"));
    printMenu->addAction(Action("Print"));
    // The print button's main action is Design, which runs the preview.
    addDropDown(Action("Design"), printMenu);
    standardBar_->addAction(Action("ExitBtn"));
    addToolBar(Qt::TopToolBarArea, standardBar_);

    editBar_ = new QToolBar(tr("Edit"), this);
    editBar_->setObjectName("EditToolbar");
    for (const char* name :
         {"Undo", "Redo", "Cut", "CopyBtn", "Paste", "Delete", "Find", "Replace"}) {
        editBar_->addAction(Action(name));
    }
    addToolBar(Qt::TopToolBarArea, editBar_);
}

void TMainForm::CreateWorkspace() {
    pageControl_ = new QTabWidget(this);
    pageControl_->setObjectName("cxPageControl");
    // Tabs sit at the bottom. Tab 0 is Single File and tab 1 Multiple Files, the indexes that
    // ApplyTabState, DropFiles, ToogleFocusClick and ActiveTab compare against.
    pageControl_->setTabPosition(QTabWidget::South);

    // Single File: input panel, splitter, output panel.
    splitter_ = new QSplitter(Qt::Horizontal, pageControl_);
    splitter_->setObjectName("cxSplitter");
    // Neither panel can be dragged down to zero size.
    splitter_->setChildrenCollapsible(false);

    input_ = new CodeEditor();
    input_->setObjectName("DCMemo");
    // The input always uses syntaxParser_; the output switches between the two parsers in
    // SetOutputParser.
    input_->SetSyntaxParser(&syntaxParser_);
    singleFileBar_ = new QToolBar(tr("Single File"));
    singleFileBar_->setObjectName("SingleFileToolbar");
    singleFileBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    singleFileBar_->addAction(Action("OpenFile"));
    singleFileBar_->addAction(Action("SaveFile"));
    singleFileBar_->addAction(Action("PasteFromClipBoard"));
    auto* maximizeMenu = new QMenu(this);
    maximizeMenu->setObjectName("MaximizeDropDown");
    maximizeMenu->addAction(Action("MaximizeInputPanel2"));
    maximizeMenu->addAction(Action("SplitVertical"));
    maximizeMenu->addAction(Action("SplitHorizontal"));
    auto* maximize = new QToolButton(singleFileBar_);
    maximize->setObjectName("MaximizeInputPanelButton");
    maximize->setDefaultAction(Action("MaximizeInputPanel"));
    maximize->setMenu(maximizeMenu);
    maximize->setPopupMode(QToolButton::MenuButtonPopup);
    maximize->setToolButtonStyle(Qt::ToolButtonTextOnly);
    singleFileBar_->addWidget(maximize);
    inputPanel_ = MakePanel(splitter_, "JzInput", QStringLiteral("\u00BB Input"), tr("Single File"),
                            singleFileBar_, input_);

    output_ = new CodeEditor();
    output_->setObjectName("DCMemo1");
    // Read-only; eventFilter also catches key presses that would change it, to show the read-only
    // message.
    output_->setReadOnly(true);
    output_->SetSyntaxParser(&syntaxParser1_);
    outputBar_ = new QToolBar(tr("Output"));
    outputBar_->setObjectName("OutputToolbar");
    outputBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    outputBar_->addAction(Action("SaveOutput"));
    outputBar_->addAction(Action("Preview"));
    outputPanel_ = MakePanel(splitter_, "JzOutput", QStringLiteral("\u00BB Output"), tr("Code"),
                             outputBar_, output_);
    splitter_->addWidget(inputPanel_);
    splitter_->addWidget(outputPanel_);
    // Half of the designed width each: 450 and 450.
    splitter_->setSizes({kDesignedWidth / 2, kDesignedWidth / 2});
    pageControl_->addTab(splitter_, tr("Sin&gle File"));

    CreateMultipleFiles();
    setCentralWidget(pageControl_);

    connect(pageControl_, &QTabWidget::currentChanged, this, [this] { ApplyTabState(); });
    // Any edit withdraws an earlier approval to discard, so an approval covers only the text it
    // was given for.
    connect(input_->document(), &QTextDocument::contentsChanged, this,
            [this] { discardApproved_ = false; });
    // Logout and shutdown: the session manager asks each program whether it
    // may end.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        // With nothing to lose, the handler leaves the session manager's request untouched.
        if (!InputModified() || discardApproved_) return;
        const bool mayAsk = manager.allowsInteraction();
        const bool mayEnd = SessionMayEnd(mayAsk);
        // Release ends this program's interaction with the user; cancel then asks the session
        // manager to stop the logout.
        if (mayAsk) manager.release();
        if (!mayEnd) manager.cancel();
    });
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { EditorFocusChanged(now); });
    // Both editors wrap at the widget width. The filters on each editor and its viewport send
    // keys, drags and drops to eventFilter.
    for (CodeEditor* editor : {input_, output_}) {
        editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        editor->installEventFilter(this);
        editor->viewport()->installEventFilter(this);
        editor->viewport()->setAcceptDrops(true);
    }
}

void TMainForm::CreateStatusBar() {
    statusBar()->setObjectName("StatusBar");
    statusText_ = new QLabel(tr("Lumetra"), statusBar());
    statusText_->setObjectName("StatusText");
    statusBar()->addWidget(statusText_, 1);
    // Shows INS or OVR; EditorFocusChanged and the Insert key in eventFilter keep it current.
    keyboardState_ = new QLabel(tr("INS"), statusBar());
    keyboardState_->setObjectName("KeyboardState");
    statusBar()->addPermanentWidget(keyboardState_);
}

void TMainForm::StartUp(const Setup& setup) {
    // Tool bars and docks as they were left.
    if (const auto layout = app::ReadLayout(dataFolder_)) {
        // The layout is stored as base64 of saveState's bytes, the form SaveSettings writes.
        restoreState(QByteArray::fromBase64(QByteArray::fromStdString(*layout)));
    }
    LoadIndentConfigurations();
    // The editors' font, colours, text styles and tab stops.
    LoadEditorOptions(dataFolder_);
    SetCaption(app::MainCaption());
    QApplication::setApplicationDisplayName(QString());

    // Without cpp.sch the input keeps the built-in scheme; a scheme that
    // cannot be read does not keep the window from opening.
    QStringList problems;
    const std::string cpp =
        platform::JoinPath(dataFolder_, std::string(app::data_files::kCppScheme));
    if (platform::FileExists(cpp)) {
        try {
            syntax::LoadSchemeFile(syntaxParser_, cpp);
        } catch (const Error& e) {
            problems << QString::fromStdString(e.what());
        }
    }
    // Unlike cpp.sch, the HTML scheme is loaded without an existence check; its error joins the
    // same problem list.
    try {
        syntax::LoadSchemeFile(
            syntaxParser1_,
            platform::JoinPath(dataFolder_, std::string(app::data_files::kHtmlScheme)));
    } catch (const Error& e) {
        problems << QString::fromStdString(e.what());
    }
    // All problems appear together in the status text, e.g. two failures show as "first; second".
    if (!problems.isEmpty()) statusText_->setText(problems.join("; "));

    ApplyTabState();

    const app::Options options(dataFolder_);
    startMinimized_ = options.StartMinimized();
    const int lastTab = options.LastTab();
    // A stored tab outside 0 to count - 1 is ignored, and the first tab stays current.
    if (lastTab >= 0 && lastTab < pageControl_->count()) pageControl_->setCurrentIndex(lastTab);
    activationHotKeyId_ = hotKeys_->Register(options.ActivationHotKey());
    indentHotKeyId_ = hotKeys_->Register(options.IndentHotKey());
    convertHotKeyId_ = hotKeys_->Register(options.ConvertHotKey());
    ApplyLook(app::BarStyleFromName(options.LookAndFeel()));

    // Stored window properties are restored only when app::RestoresStoredLayout accepts the start
    // arguments.
    if (app::RestoresStoredLayout(setup.args)) RestoreProperties();
    ApplyConvertShortcuts();
    // Runs after ApplyConvertShortcuts, so the convert keys the user chose take part in the clash
    // check.
    ResolveShortcutClashes();

    timer_ = new QTimer(this);
    timer_->setObjectName("Timer");
    timer_->setSingleShot(true);
    // A one-shot 1 ms timer runs the start command line from the event loop, after the window is
    // shown and the loop has started.
    timer_->setInterval(1);
    connect(timer_, &QTimer::timeout, this, [this] { logic_->RunCommandLine(args_); });
    timer_->start();
}

void TMainForm::LoadIndentConfigurations() {
    SetIndentConfigurationNames(app::ConfigurationStore(dataFolder_).ReadList());
}

void TMainForm::SetIndentConfigurationNames(const std::vector<std::string>& names) {
    // Deleting the old entries also takes them out of the group and the menu.
    for (QAction* a : configurationGroup_->actions()) delete a;
    // A configuration that is gone can no longer be the chosen one.
    if (std::find(names.begin(), names.end(), chosenConfiguration_) == names.end()) {
        chosenConfiguration_.clear();
    }
    for (const std::string& name : names) {
        QAction* entry = indentConfigurations_->addAction(QString::fromStdString(name));
        entry->setCheckable(true);
        entry->setChecked(name == chosenConfiguration_);
        entry->setObjectName(QString::fromStdString("IndentConfiguration:" + name));
        configurationGroup_->addAction(entry);
        // Each entry captures its name by value; choosing it records the choice and runs the
        // indent at once.
        connect(entry, &QAction::triggered, this, [this, name] {
            chosenConfiguration_ = name;
            IndentConfigurationsClick();
        });
    }
}

void TMainForm::ApplyTabState() {
    // Only index 1, Multiple Files, counts as multiple.
    const bool multiple = pageControl_->currentIndex() == 1;
    menus_.at("MultipleFilesMenu")->menuAction()->setVisible(multiple);
    menus_.at("SingleFileMenu")->menuAction()->setVisible(!multiple);
    menus_.at("EditMenu")->menuAction()->setVisible(!multiple);
    // The edit bar may not exist yet when this runs, so a null bar is skipped.
    if (editBar_ != nullptr) editBar_->setVisible(!multiple);
    // Del belongs to the list on its tab and to the editor on the other.
    for (const char* name : {"AddFile", "DeleteFileBtn", "EditSelectedItem"}) {
        Action(name)->setEnabled(multiple);
    }
    // Delete is also off while the read-only output has focus at the moment of the call.
    Action("Delete")->setEnabled(!multiple && FocusedEditor() != output_);
    Action("SplitVertical")->setEnabled(!multiple);
}

void TMainForm::ApplyLook(app::BarStyle style) {
    barStyle_ = style;
    // Standard and Enhanced get Qt's Windows style and the other looks get Fusion. A style name Qt
    // does not know yields null, and the current style stays.
    const bool classic = style == app::BarStyle::Standard || style == app::BarStyle::Enhanced;
    if (QStyle* qtStyle = QStyleFactory::create(classic ? "Windows" : "Fusion")) {
        QApplication::setStyle(qtStyle);
    }
    QApplication::setPalette(BarStylePalette(style));
    // Office 2003 keeps the page control and status bar as designed; the
    // other looks make them flat.
    const bool flat = style != app::BarStyle::Office2003;
    pageControl_->setDocumentMode(flat);
    statusBar()->setSizeGripEnabled(!flat);
    // The look's name is kept on the window as the dynamic property lookAndFeel.
    setProperty("lookAndFeel", QString::fromUtf8(app::BarStyleName(style).data()));
}

void TMainForm::RestoreProperties() {
    const auto stored = app::ReadWindowProperties(dataFolder_);
    if (!stored) return;
    const app::WindowProperties& p = *stored;
    // A stored size that is not positive keeps the current geometry.
    if (p.width > 0 && p.height > 0) setGeometry(p.left, p.top, p.width, p.height);
    // windowState 2 means maximized and 1 minimized, the codes SaveSettings writes; any other
    // value leaves the state as it is.
    if (p.windowState == 2) {
        setWindowState(Qt::WindowMaximized);
    } else if (p.windowState == 1) {
        setWindowState(Qt::WindowMinimized);
    }
    Action("MaximizeInputPanel2")->setChecked(p.maximizeInputPanel);
    Action("SplitHorizontal")->setChecked(p.splitHorizontal);
    Action("SplitVertical")->setChecked(p.splitVertical);
    SetOutputAlign(p.outputAlign == app::PanelAlign::Bottom ? Qt::Vertical : Qt::Horizontal);
    const int extent = p.outputAlign == app::PanelAlign::Bottom ? p.outputHeight : p.outputWidth;
    if (extent > 0) {
        // The total along the split axis is at least one more than the output's extent, so the
        // input gets at least 1. E.g. width 900 and extent 300 give {600, 300}; width 200 and
        // extent 300 give {1, 300}.
        const int total =
            std::max(extent + 1, p.outputAlign == app::PanelAlign::Bottom ? p.height : p.width);
        splitter_->setSizes({total - extent, extent});
    }
    // The checks were set above; these calls apply them to the widgets, with split horizontal
    // taking priority over split vertical.
    if (p.maximizeInputPanel) MaximizeInputPanel2Click();
    if (p.splitHorizontal) {
        SplitHorizontalClick();
    } else if (p.splitVertical) {
        SplitVerticalClick();
    }
}

void TMainForm::SaveSettings() {
    // Writes only once in the window's life, however often closeEvent reaches it.
    if (settingsSaved_) return;
    settingsSaved_ = true;
    try {
        app::WriteLayout(dataFolder_, saveState().toBase64().toStdString());
        app::WindowProperties p;
        // A maximized or minimized window stores its normal geometry, so a restore gives back the
        // unmaximized size.
        const QRect g = isMaximized() || isMinimized() ? normalGeometry() : geometry();
        p.left = g.left();
        p.top = g.top();
        p.width = g.width();
        p.height = g.height();
        // 1 for minimized, 2 for maximized and 0 otherwise, the codes RestoreProperties reads.
        p.windowState = isMinimized() ? 1 : isMaximized() ? 2 : 0;
        p.outputAlign = splitter_->orientation() == Qt::Vertical ? app::PanelAlign::Bottom
                                                                 : app::PanelAlign::Right;
        const QList<int> sizes = splitter_->sizes();
        // sizes[1] is the output panel's extent. A splitter without exactly two sizes gives 0,
        // which leaves both extents as stored.
        const int outputExtent = sizes.size() == 2 ? sizes[1] : 0;
        // The extent the panel does not take keeps the last stored value.
        const auto before = app::ReadWindowProperties(dataFolder_);
        p.outputWidth = before ? before->outputWidth : outputPanel_->width();
        p.outputHeight = before ? before->outputHeight : outputPanel_->height();
        // Only the extent along the current split is replaced. With the output at the bottom and
        // sizes {400, 240}, outputHeight becomes 240 and outputWidth keeps its stored value.
        if (outputExtent > 0) {
            (p.outputAlign == app::PanelAlign::Bottom ? p.outputHeight : p.outputWidth) =
                outputExtent;
        }
        p.maximizeInputPanel = Action("MaximizeInputPanel2")->isChecked();
        p.splitHorizontal = Action("SplitHorizontal")->isChecked();
        p.splitVertical = Action("SplitVertical")->isChecked();
        app::WriteWindowProperties(dataFolder_, p);
        app::Options options(dataFolder_);
        options.SetLastTab(pageControl_->currentIndex());
        options.SetWindowsState(p.windowState);
    } catch (const Error& e) {
        // A failure stops the remaining writes and is shown in an error box.
        dialogs_->Show({app::MessageIcon::Error, "Lumetra", e.what()});
    }
}

void TMainForm::ApplyConvertShortcuts() {
    // The stored names must be names of existing actions, because the result of Action is used
    // without a check.
    for (const app::NamedShortcut& s : app::ReadConvertShortcuts(dataFolder_)) {
        const QKeySequence key(QString::fromStdString(s.shortcut));
        // A text that names no key gives the command no shortcut.
        Action(s.name.c_str())
            ->setShortcut(key.isEmpty() || key[0].key() == Qt::Key_unknown ? QKeySequence() : key);
    }
}

void TMainForm::ResolveShortcutClashes() {
    // Two commands on one key would both be ambiguous and neither would
    // run: the first in the table keeps the key, a later one shows it in
    // its menu only. Commands of different tabs never run together.
    std::map<QString, QAction*> owners;
    for (const app::CommandEntry& spec : app::MainCommands()) {
        QAction* action = Action(std::string(spec.name).c_str());
        // Each command first goes back to a window-wide context, so the table order alone decides
        // who owns a key on every call.
        action->setShortcutContext(Qt::WindowShortcut);
        if (action->shortcut().isEmpty()) continue;
        const QString key = action->shortcut().toString(QKeySequence::PortableText);
        const bool listCommand = spec.name == "AddFile" || spec.name == "DeleteFileBtn" ||
                                 spec.name == "EditSelectedItem";
        // List commands get a separate slot, e.g. "Del" for an editor command and "list:Del" for a
        // list command, so the two never clash.
        const QString slot = (listCommand ? "list:" : "") + key;
        if (owners.count(slot) != 0) {
            action->setShortcutContext(Qt::WidgetShortcut);
        } else {
            owners[slot] = action;
        }
    }
}

// ---- focus and the read-only output ------------------------------------------

CodeEditor* TMainForm::FocusedEditor() const {
    // A focused child of an editor, such as its viewport, counts as that editor; the result is
    // null when neither editor has focus.
    QWidget* focus = QApplication::focusWidget();
    if (focus == input_ || (focus != nullptr && input_->isAncestorOf(focus))) return input_;
    if (focus == output_ || (focus != nullptr && output_->isAncestorOf(focus))) return output_;
    return nullptr;
}

void TMainForm::EditorFocusChanged(QWidget* now) {
    // Only focus landing on an editor itself changes the commands. Focus moving elsewhere leaves
    // the last editor's state in place.
    if (now != input_ && now != output_) return;
    // Commands in the EditChanging group are enabled only while the input has focus.
    const bool editable = now == input_;
    for (const app::CommandEntry& spec : app::MainCommands()) {
        if (spec.group == app::CommandGroup::EditChanging) {
            Action(std::string(spec.name).c_str())->setEnabled(editable);
        }
    }
    // Each editor has its own overwrite mode, so the label shows the newly focused editor's mode.
    keyboardState_->setText(static_cast<CodeEditor*>(now)->overwriteMode() ? tr("OVR") : tr("INS"));
}

void TMainForm::ShowReadOnlyMessage() {
    dialogs_->Show(app::kReadOnlyMessage);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // Copy shortcuts and cursor movement are not in the list below, so they still reach the
    // output.
    if (watched == output_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool changes = key == QKeySequence::Paste || key == QKeySequence::Cut ||
                             key == QKeySequence::Undo || key == QKeySequence::Redo ||
                             key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace ||
                             key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                             key->key() == Qt::Key_Tab ||
                             (!key->text().isEmpty() && key->text()[0].isPrint() &&
                              (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0);
        if (changes) {
            ShowReadOnlyMessage();
            return true;
        }
    }
    // Insert is handled here and swallowed, so the editor never sees it and the label stays in
    // step with the mode.
    if (watched == input_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Insert) {
        input_->setOverwriteMode(!input_->overwriteMode());
        keyboardState_->setText(input_->overwriteMode() ? tr("OVR") : tr("INS"));
        return true;
    }
    if ((watched == input_->viewport() || watched == output_->viewport()) &&
        (event->type() == QEvent::DragEnter || event->type() == QEvent::Drop)) {
        auto* drop = static_cast<QDropEvent*>(event);
        // A drag or drop that DropFiles refuses goes on to the editor's own handling.
        if (DropFiles(drop->mimeData(), event->type() == QEvent::Drop)) {
            drop->acceptProposedAction();
            return true;
        }
    }
    // Events on the list are always consumed: accepted when ListBoxDragDrop takes them, ignored
    // otherwise.
    if (watched == listBox_->viewport() &&
        (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
         event->type() == QEvent::Drop)) {
        auto* drop = static_cast<QDropEvent*>(event);
        if (ListBoxDragDrop(drop->mimeData(), event->type() == QEvent::Drop)) {
            // Dropped files are listed, never moved: the copy action keeps
            // a file manager from deleting its originals.
            if (drop->possibleActions() & Qt::CopyAction) {
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
            } else {
                drop->acceptProposedAction();
            }
        } else {
            drop->ignore();
        }
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Works only on tab 0. The first URL that is a local, existing file decides: it is opened on a
// drop, and the URLs after it are not looked at. With drop false the call only tests, as when a
// drag enters.
bool TMainForm::DropFiles(const QMimeData* mime, bool drop) {
    if (mime == nullptr || !mime->hasUrls() || pageControl_->currentIndex() != 0) return false;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) continue;
        const std::string path = url.toLocalFile().toStdString();
        if (!platform::FileExists(path)) continue;
        if (drop) logic_->OpenFileNamed(path);
        return true;
    }
    return false;
}

// Drops on the window outside the editors follow the same rule as drops on the editors.
void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    if (DropFiles(event->mimeData(), false)) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
    if (DropFiles(event->mimeData(), true)) event->acceptProposedAction();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // The question belongs to a window the user can see, also when it was
    // hidden in the tray.
    if (InputModified() && !discardApproved_) ShowFromTray();
    if (!discardApproved_ && !logic_->MayDiscardInput()) {
        event->ignore();
        return;
    }
    // Reached only when the close goes ahead; an ignored close saves nothing.
    SaveSettings();
    QMainWindow::closeEvent(event);
    // main connects this signal to quitting the application, through a queued connection.
    emit Closed();
}

// Used for termination signals. A repeating 50 ms timer keeps calling TryClosing until the window
// can close; the timer is created once and then reused.
void TMainForm::CloseWhenPossible() {
    if (closeRetry_ == nullptr) {
        closeRetry_ = new QTimer(this);
        closeRetry_->setInterval(50);
        connect(closeRetry_, &QTimer::timeout, this, &TMainForm::TryClosing);
    }
    if (!closeRetry_->isActive()) closeRetry_->start();
    // At once when nothing stands in the way; else at the next tick.
    QTimer::singleShot(0, this, &TMainForm::TryClosing);
}

void TMainForm::TryClosing() {
    // A stopped timer means no close is pending, so stray single-shot calls do nothing.
    if (closeRetry_ == nullptr || !closeRetry_->isActive()) return;
    // A tool or a batch is the running command's own: it ends by itself and
    // cleans up after itself.
    if (logic_->Busy()) return;
    if (QWidget* modal = QApplication::activeModalWidget()) {
        // A dialog's answer the user has not given yet: cancelled, and the
        // command that asked ends before the window closes.
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
        // The window closes on a later tick, once the dialog is gone and the command that opened
        // it has returned.
        return;
    }
    // Stopped before close, so if the user then refuses to discard, no retry follows.
    closeRetry_->stop();
    close();
}

// Returns whether the session may end. When interaction is allowed it shows the window and asks,
// remembering a yes. Otherwise app::KeepUnsavedText stores the input with the home folder passed
// as the place to keep it, and the answer is yes.
bool TMainForm::SessionMayEnd(bool mayAsk) {
    if (!InputModified() || discardApproved_) return true;
    if (mayAsk) {
        ShowFromTray();
        discardApproved_ = logic_->MayDiscardInput();
        return discardApproved_;
    }
    try {
        // The text is encoded in the input's own source form before it is kept.
        const std::string kept =
            app::KeepUnsavedText(platform::EncodeSourceText(input_->Bytes(), input_->SourceForm()),
                                 logic_->CurrentFileName(), QDir::homePath().toStdString());
        statusText_->setText(
            tr("The unsaved text was kept in %1").arg(QString::fromStdString(kept)));
        discardApproved_ = true;
    } catch (const Error& e) {
        // Nowhere to keep it: the session ends all the same, as nobody may
        // be asked; the close that follows still asks if it can.
        statusText_->setText(QString::fromStdString(e.what()));
    }
    return true;
}

void TMainForm::HandleCommandLine(const std::vector<std::string>& args) {
    // Brings the window forward even when the request only waits in the queue.
    ShowFromTray();
    // A later start while a batch or a tool runs: its request waits for the
    // end instead of being dropped (or meddling with the batch's engines).
    if (logic_->Busy()) {
        pendingCommandLines_.push_back(args);
        return;
    }
    logic_->RunCommandLine(args);
}

// Runs on the next event-loop turn, after the tool or batch that called it has returned. Requests
// run first in, first out; draining stops when one makes logic_ busy again and resumes when that
// one ends.
void TMainForm::RunPendingCommandLines() {
    QTimer::singleShot(0, this, [this] {
        while (!pendingCommandLines_.empty() && !logic_->Busy()) {
            const std::vector<std::string> args = std::move(pendingCommandLines_.front());
            pendingCommandLines_.erase(pendingCommandLines_.begin());
            logic_->RunCommandLine(args);
        }
    });
}

// ---- commands ------------------------------------------------------------------

void TMainForm::ExportSingleFileClick() {
    logic_->ExportSingleFile();
}
void TMainForm::ConvertToHTMLClick() {
    logic_->Convert(app::ExportType::HTML);
}
void TMainForm::ConvertToPDFClick() {
    logic_->Convert(app::ExportType::PDF);
}
void TMainForm::ConvertToRTFClick() {
    logic_->Convert(app::ExportType::RTF);
}
void TMainForm::ConvertToLotusClick() {
    logic_->Convert(app::ExportType::Lotus);
}
void TMainForm::ConvertToBitmapClick() {
    logic_->Convert(app::ExportType::Bitmap);
}
void TMainForm::ConvertToPNGClick() {
    logic_->Convert(app::ExportType::PNG);
}
void TMainForm::ConvertToJPGClick() {
    logic_->Convert(app::ExportType::JPG);
}
void TMainForm::ConvertToSVGClick() {
    logic_->Convert(app::ExportType::SVG);
}
void TMainForm::ConvertToQuattroProClick() {
    logic_->Convert(app::ExportType::QuattroPro);
}
void TMainForm::ConvertToExcelClick() {
    logic_->Convert(app::ExportType::Excel);
}

void TMainForm::IndentConfigurationsClick() {
    logic_->Indent();
}

void TMainForm::ToogleFocusClick() {
    // Acts only on Single File and only when an editor has focus; focus moves to the other editor.
    if (pageControl_->currentIndex() != 0) return;
    if (CodeEditor* focused = FocusedEditor()) {
        (focused == input_ ? output_ : input_)->setFocus(Qt::OtherFocusReason);
    }
}

void TMainForm::CloseThisFileClick() {
    logic_->CloseFile();
}

void TMainForm::ExitBtnClick() {
    close();
}

// Undo, Redo, Cut, Paste, Delete and Replace show the read-only message for the output and do
// nothing when no editor has focus.
void TMainForm::UndoClick() {
    CodeEditor* e = FocusedEditor();
    if (e == output_) return ShowReadOnlyMessage();
    if (e == input_) input_->undo();
}
void TMainForm::RedoClick() {
    CodeEditor* e = FocusedEditor();
    if (e == output_) return ShowReadOnlyMessage();
    if (e == input_) input_->redo();
}
void TMainForm::CutClick() {
    CodeEditor* e = FocusedEditor();
    if (e == output_) return ShowReadOnlyMessage();
    if (e == input_) input_->cut();
}
void TMainForm::PasteClick() {
    CodeEditor* e = FocusedEditor();
    if (e == output_) return ShowReadOnlyMessage();
    if (e == input_) input_->paste();
}
void TMainForm::DeleteClick() {
    CodeEditor* e = FocusedEditor();
    if (e == output_) return ShowReadOnlyMessage();
    // Removes only the selection; with no selection nothing changes.
    if (e == input_) input_->textCursor().removeSelectedText();
}
void TMainForm::ReplaceClick() {
    CodeEditor* e = FocusedEditor();
    if (e == output_) return ShowReadOnlyMessage();
    if (e == input_) input_->ShowReplaceDialog();
}
// Copying is allowed in either editor, the read-only output included.
void TMainForm::CopyBtnClick() {
    if (CodeEditor* e = FocusedEditor()) e->copy();
}
void TMainForm::SelectAllClick() {
    // Select All works on the focused editor, or on the file list when it has focus.
    if (CodeEditor* e = FocusedEditor()) {
        e->selectAll();
    } else if (listBox_->hasFocus()) {
        listBox_->selectAll();
    }
}
void TMainForm::FindClick() {
    if (CodeEditor* e = FocusedEditor()) e->ShowFindDialog();
}
void TMainForm::FindNextClick() {
    if (CodeEditor* e = FocusedEditor()) e->FindNext();
}

void TMainForm::OpenFileClick() {
    logic_->OpenFile();
}
void TMainForm::SaveFileClick() {
    logic_->SaveFile();
}
void TMainForm::PasteFromClipBoardClick() {
    logic_->PasteFromClipboard();
}
void TMainForm::SaveOutputClick() {
    logic_->SaveOutput();
}
void TMainForm::PreviewClick() {
    logic_->Preview();
}

void TMainForm::SetOutputAlign(Qt::Orientation orientation) {
    // Updates pause during the swap so no half-laid-out frame is painted, and the input is
    // repainted afterwards.
    setUpdatesEnabled(false);
    splitter_->setOrientation(orientation);
    // Handle 1 lies between the two panels; any cursor set on it is cleared.
    splitter_->handle(1)->unsetCursor();
    setUpdatesEnabled(true);
    input_->viewport()->update();
}

void TMainForm::SplitVerticalClick() {
    // Off the Single File tab the click only resets the check mark to match the splitter
    // (horizontal means side by side) and changes nothing else.
    if (pageControl_->currentIndex() != 0) {
        Action("SplitVertical")->setChecked(splitter_->orientation() == Qt::Horizontal);
        return;
    }
    SetOutputAlign(Qt::Horizontal);
    Action("SplitVertical")->setChecked(true);
    Action("SplitHorizontal")->setChecked(false);
}

void TMainForm::SplitHorizontalClick() {
    // Vertical orientation stacks the output below the input.
    SetOutputAlign(Qt::Vertical);
    Action("SplitHorizontal")->setChecked(true);
    Action("SplitVertical")->setChecked(false);
}

void TMainForm::MaximizeInputPanel2Click() {
    setUpdatesEnabled(false);
    // Reads the check the action already has, so callers set it first; a checked action hides the
    // output panel.
    outputPanel_->setVisible(!Action("MaximizeInputPanel2")->isChecked());
    setUpdatesEnabled(true);
    input_->viewport()->update();
}

void TMainForm::MaximizeInputPanelClick() {
    QAction* check = Action("MaximizeInputPanel2");
    // The plain command flips the checkable one and then applies it.
    check->setChecked(!check->isChecked());
    MaximizeInputPanel2Click();
}

void TMainForm::EditorOptionsClick() {
    ExecEditorOptions(this, dataFolder_, dialogs_);
}

std::vector<std::string> TMainForm::IndentConfigurationNames() const {
    std::vector<std::string> names;
    // Read back from the submenu's entries, so the list follows the menu's order.
    for (QAction* a : configurationGroup_->actions()) names.push_back(a->text().toStdString());
    return names;
}

void TMainForm::OptionsClick() {
    std::vector<std::string> mainList = IndentConfigurationNames();
    // mainList is lent to the dialog by pointer, and the callback rebuilds the submenu from it.
    // The callback refers to this local, so it holds only while this call runs.
    OptionsSetup setup{dataFolder_, dialogs_, &syntaxParser_, barStyle_, {}, &mainList, {}};
    setup.mainListChanged = [this, &mainList] { SetIndentConfigurationNames(mainList); };
    for (std::string_view name : app::kConvertCommandNames) {
        setup.convertCommands.push_back(Action(std::string(name).c_str()));
    }
    TOptionsDlg dialog(std::move(setup), this);
    if (dialog.exec() != QDialog::Accepted) return;

    // The new global hot keys work at once; one that cannot be registered
    // stays inactive with the identifier 0.
    const struct {
        std::uint16_t& id;
        std::string text;
    } hotKeys[] = {{activationHotKeyId_, dialog.ActivationHotKeyText()},
                   {indentHotKeyId_, dialog.IndentHotKeyText()},
                   {convertHotKeyId_, dialog.ConvertHotKeyText()}};
    // Each old identifier is unregistered before its replacement is registered.
    for (const auto& h : hotKeys) {
        hotKeys_->Unregister(h.id);
        h.id = hotKeys_->Register(h.text);
    }

    static constexpr app::BarStyle kStyles[] = {app::BarStyle::Standard, app::BarStyle::Enhanced,
                                                app::BarStyle::Flat, app::BarStyle::Office2003,
                                                app::BarStyle::XP};
    // The index picks from kStyles in table order, e.g. 2 gives Flat. An index outside 0 to 4
    // leaves the look unchanged, yet LookText is stored all the same.
    const int look = dialog.LookIndex();
    if (look >= 0 && look < static_cast<int>(std::size(kStyles))) {
        setUpdatesEnabled(false);
        ApplyLook(kStyles[look]);
        setUpdatesEnabled(true);
    }
    try {
        app::Options(dataFolder_).SetLookAndFeel(dialog.LookText());
    } catch (const Error& e) {
        dialogs_->Show({app::MessageIcon::Error, "Options", e.what()});
    }
}

void TMainForm::ConfigureSourceCodeFormatterClick() {
    std::vector<std::string> mainList = IndentConfigurationNames();
    // The dialog gets the menu's names by pointer; the submenu is rebuilt from them only when the
    // dialog reports Saved.
    TCodeIndentDlg editor(
        CodeIndentSetup{dataFolder_, dialogs_, &syntaxParser_, {nullptr, &mainList}}, this);
    try {
        editor.Open(app::EditorOpening::FormattingOptions);
    } catch (const Error& e) {
        dialogs_->Show({app::MessageIcon::Error, "Code Formatting Options", e.what()});
        // If opening fails the dialog is never shown.
        return;
    }
    editor.exec();
    if (editor.SaveResult() == app::ConfigurationEditor::SaveResult::Saved) {
        SetIndentConfigurationNames(mainList);
    }
}

// ---- app::IMainView --------------------------------------------------------------

int TMainForm::ActiveTab() {
    // 0 for Single File and 1 for Multiple Files, following the order the tabs were added.
    return pageControl_->currentIndex();
}

exporting::TDCMemo& TMainForm::InputMemo() {
    return input_->Memo();
}

bool TMainForm::InputEmpty() {
    return input_->document()->isEmpty();
}

bool TMainForm::InputModified() {
    return input_->document()->isModified();
}

void TMainForm::LoadInput(const std::string& path) {
    input_->LoadFromFile(path);
    // Cleared so a text just loaded or saved does not count as unsaved when the window closes.
    input_->document()->setModified(false);
}

void TMainForm::SaveInput(const std::string& path) {
    input_->SaveToFile(path);
    input_->document()->setModified(false);
}

void TMainForm::ClearInput() {
    input_->selectAll();
    input_->textCursor().removeSelectedText();
    // A removal that deletes text emits contentsChanged, which also withdraws any earlier discard
    // approval.
    input_->document()->setModified(false);
    // A new text is no longer the closed file's: plain UTF-8.
    input_->SetSourceForm({});
}

void TMainForm::PasteIntoInput() {
    input_->paste();
}

bool TMainForm::OutputEmpty() {
    return output_->document()->isEmpty();
}

app::OutputKind TMainForm::OutputHolds() {
    // An empty output reports Nothing, whatever kind was set last.
    return OutputEmpty() ? app::OutputKind::Nothing : outputKind_;
}

void TMainForm::SetOutputParser(app::OutputKind kind) {
    outputKind_ = kind;
    // HTML output uses syntaxParser1_, loaded from the HTML scheme in StartUp; every other kind
    // uses the input's parser.
    output_->SetSyntaxParser(kind == app::OutputKind::Html ? &syntaxParser1_ : &syntaxParser_);
}

void TMainForm::LoadOutput(const std::string& path, app::OutputKind kind) {
    output_->LoadFromFile(path);
    SetOutputParser(kind);
}

void TMainForm::SetOutputText(const std::string& text, app::OutputKind kind) {
    output_->SetBytes(text);
    SetOutputParser(kind);
}

void TMainForm::SaveOutput(const std::string& path) {
    output_->SaveToFile(path);
}

void TMainForm::ClearOutput() {
    output_->clear();
    // Reset together with the text, so the stored kind never outlives the output.
    outputKind_ = app::OutputKind::Nothing;
}

void TMainForm::SetCaption(const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
}

std::string TMainForm::ChosenConfiguration() {
    return chosenConfiguration_;
}

// Disables the Convert and Indent commands and the configuration submenu until ToolEnded. It also
// remembers the focus and shows a window-modal wait dialog that deletes itself when closed.
void TMainForm::ToolStarted() {
    for (const app::CommandEntry& spec : app::MainCommands()) {
        if (spec.group == app::CommandGroup::Convert || spec.group == app::CommandGroup::Indent) {
            Action(std::string(spec.name).c_str())->setEnabled(false);
        }
    }
    indentConfigurations_->setEnabled(false);
    focusBeforeTool_ = QApplication::focusWidget();
    wait_ = new TWait2Dlg(this);
    wait_->setAttribute(Qt::WA_DeleteOnClose);
    wait_->setWindowModality(Qt::WindowModal);
    wait_->show();
}

void TMainForm::ToolStep() {
    if (wait_) {
        wait_->Step();
    } else {
        // Without a wait dialog, each step still lets the event loop run.
        QCoreApplication::processEvents();
    }
}

void TMainForm::ToolEnded() {
    if (wait_) wait_->close();
    // Queued command lines are scheduled here but run on a later event-loop turn, after the
    // commands are enabled again below.
    RunPendingCommandLines();
    for (const app::CommandEntry& spec : app::MainCommands()) {
        if (spec.group == app::CommandGroup::Convert || spec.group == app::CommandGroup::Indent) {
            Action(std::string(spec.name).c_str())->setEnabled(true);
        }
    }
    indentConfigurations_->setEnabled(true);
    // Focus goes back only to a widget that is still visible.
    if (focusBeforeTool_ != nullptr && focusBeforeTool_->isVisible()) {
        focusBeforeTool_->setFocus(Qt::OtherFocusReason);
    }
}

// The IMainView entries here forward to the window's own batch, indent and preview commands.
void TMainForm::StartBatch(app::ExportType type) {
    StartBatchExport(type);
}

void TMainForm::IndentList(const std::string& configuration) {
    IndentFileList(configuration);
}

void TMainForm::PrintPreview() {
    PrintPreviewClick();
}

// ---- printing ----------------------------------------------------------------

void TMainForm::PageSetupClick() {
    RunPrintCommand(PrintOperation::PageSetup);
}

void TMainForm::PrintPreviewClick() {
    RunPrintCommand(PrintOperation::Preview);
}

void TMainForm::PrintClick() {
    RunPrintCommand(PrintOperation::Print);
}

PrintSupport& TMainForm::SetupPrintingUI() {
    // Created on first use and kept; later calls return the same object.
    if (!printing_) printing_ = std::make_unique<PrintSupport>(dataFolder_, printDialogs_, this);
    return *printing_;
}

void TMainForm::RunPrintCommand(PrintOperation operation) {
    CodeEditor* focused = FocusedEditor();
    // The title only labels the error box.
    const char* title = operation == PrintOperation::PageSetup ? "Page Setup"
                        : operation == PrintOperation::Preview ? "Print Preview"
                                                               : "Print";
    try {
        // The flag is true on the Multiple Files tab. The focused editor's memo is passed, or null
        // when no editor has focus.
        app::RunPrintCommand(dataFolder_, ActiveTab() == 1,
                             focused != nullptr ? &focused->Memo() : nullptr,
                             [&](const richedit::Document& document) {
                                 PrintSupport& printing = SetupPrintingUI();
                                 // The text area of a printer without a page setup is the
                                 // PDF export's, read now as the exports read it.
                                 const app::Options options(dataFolder_);
                                 printing.Printer(options.PdfPageWidth(), options.PdfPageHeight());
                                 switch (operation) {
                                     case PrintOperation::PageSetup:
                                         printing.PageSetup(barStyle_);
                                         break;
                                     case PrintOperation::Preview:
                                         printing.Preview(document, barStyle_);
                                         break;
                                     case PrintOperation::Print:
                                         printing.Print(document, barStyle_);
                                         break;
                                 }
                             });
    } catch (const Error& e) {
        dialogs_->Show({app::MessageIcon::Error, title, e.what()});
    }
}

// ---- the Multiple Files tab -------------------------------------------------

void TMainForm::CreateMultipleFiles() {
    // The folder browser: folders above, the accepted files of the chosen
    // folder below; its files are dragged from here onto the list.
    folderModel_ = new QFileSystemModel(this);
    // Folders and drives only; the empty root path lets the model cover the whole file system.
    folderModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folderModel_->setRootPath(QString());
    shellTreeView_ = new QTreeView();
    shellTreeView_->setObjectName("ShellTreeView");
    shellTreeView_->setModel(folderModel_);
    // Only the name column stays; the model's other columns are hidden.
    for (int column = 1; column < folderModel_->columnCount(); ++column) {
        shellTreeView_->hideColumn(column);
    }
    shellTreeView_->header()->hide();

    // The accepted patterns come as one ';'-separated text. Empty parts are skipped and each part
    // is trimmed, e.g. "*.cpp; *.h" gives *.cpp and *.h.
    QStringList patterns;
    for (const QString& p :
         QString::fromUtf8(app::kAcceptedFilePatterns.data(),
                           static_cast<qsizetype>(app::kAcceptedFilePatterns.size()))
             .split(';', Qt::SkipEmptyParts)) {
        patterns << p.trimmed();
    }
    fileModel_ = new FileListModel(this);
    fileModel_->setFilter(QDir::Files | QDir::NoDotAndDotDot);
    fileModel_->setNameFilters(patterns);
    // Files that match no pattern are hidden rather than shown greyed out.
    fileModel_->setNameFilterDisables(false);
    fileModel_->setReadOnly(true);
    fileModel_->sort(0);
    shellListView_ = new QListView();
    shellListView_->setObjectName("ShellListView");
    shellListView_->setModel(fileModel_);
    shellListView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    shellListView_->setDragEnabled(true);
    shellListView_->setDragDropMode(QAbstractItemView::DragOnly);
    shellListView_->setDefaultDropAction(Qt::CopyAction);
    connect(shellTreeView_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // Choosing a folder points the file list at it; an invalid index changes nothing.
                if (!current.isValid()) return;
                const QString folder = folderModel_->filePath(current);
                shellListView_->setRootIndex(fileModel_->setRootPath(folder));
            });

    // The tree fills in the background: the chosen folder comes into view
    // once its parents have been read.
    connect(folderModel_, &QFileSystemModel::directoryLoaded, this, [this] {
        if (shellTreeView_->currentIndex().isValid()) {
            shellTreeView_->scrollTo(shellTreeView_->currentIndex());
        }
    });
    auto* browser = new QSplitter(Qt::Vertical);
    browser->setObjectName("FolderBrowser");
    browser->addWidget(shellTreeView_);
    browser->addWidget(shellListView_);

    listBox_ = new QListWidget();
    listBox_->setObjectName("ListBox");
    listBox_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listBox_->setAcceptDrops(true);
    listBox_->viewport()->setAcceptDrops(true);
    // Drag events arrive at the viewport, not the list widget, so the filter sits there.
    listBox_->viewport()->installEventFilter(this);
    connect(listBox_, &QListWidget::itemDoubleClicked, this, [this] { EditSelectedItemClick(); });
    multipleFilesBar_ = new QToolBar(tr("Multiple Files"));
    multipleFilesBar_->setObjectName("MultipleFilesToolbar");
    multipleFilesBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    multipleFilesBar_->addAction(Action("AddFile"));
    multipleFilesBar_->addAction(Action("DeleteFileBtn"));
    multipleFilesBar_->addAction(Action("EditSelectedItem"));

    auto* multiple = new QSplitter(Qt::Horizontal);
    multiple->setObjectName("MultipleSplitter");
    multiple->addWidget(browser);
    QWidget* files = MakePanel(multiple, "JzMultiple", QStringLiteral("\u00BB Files"),
                               tr("Multiple Files"), multipleFilesBar_, listBox_);
    multiple->addWidget(files);
    multiple->setSizes({kDesignedWidth / 3, 2 * kDesignedWidth / 3});
    pageControl_->addTab(multiple, tr("M&ultiple Files"));
    // Starts in the user's home folder; a path the model cannot index leaves the tree without a
    // current folder.
    BrowseFolder(QDir::homePath().toStdString());
}

void TMainForm::BrowseFolder(const std::string& folder) {
    const QModelIndex index = folderModel_->index(QString::fromStdString(folder));
    if (!index.isValid()) return;
    shellTreeView_->setCurrentIndex(index);
    shellTreeView_->scrollTo(index);
}

// The widget is rebuilt in full from fileList_, which holds the entries, with updates paused
// during the rebuild.
void TMainForm::RefreshListBox() {
    listBox_->setUpdatesEnabled(false);
    listBox_->clear();
    for (const std::string& entry : fileList_.Entries()) {
        listBox_->addItem(QString::fromStdString(entry));
    }
    listBox_->setUpdatesEnabled(true);
}

void TMainForm::AddFilesToList(const std::vector<std::string>& paths) {
    // fileList_.Add decides what becomes an entry; the widget then shows the result.
    fileList_.Add(paths);
    RefreshListBox();
}

void TMainForm::AddFileClick() {
    const std::vector<std::string> chosen =
        dialogs_->OpenFileNames(std::string(app::kCppFilesFilter));
    // A cancelled dialog returns no names and changes nothing.
    if (!chosen.empty()) AddFilesToList(chosen);
}

void TMainForm::DeleteFileBtnClick() {
    std::vector<int> selected;
    // Rows are gathered in ascending order and handed to fileList_.Remove only after a Yes.
    for (int row = 0; row < listBox_->count(); ++row) {
        if (listBox_->item(row)->isSelected()) selected.push_back(row);
    }
    if (selected.empty()) return;
    const app::UserMessage question{app::MessageIcon::Question, "Are you sure ?",
                                    "Are you sure to delete the selected items ?"};
    if (dialogs_->Ask(question, false) != app::Answer::Yes) return;
    fileList_.Remove(selected);
    RefreshListBox();
}

void TMainForm::EditSelectedItemClick() {
    // Opens only the current item, and only when some item is selected and its trimmed text names
    // an existing file.
    if (listBox_->selectedItems().isEmpty()) return;
    const QListWidgetItem* current = listBox_->currentItem();
    if (current == nullptr) return;
    const std::string path = current->text().trimmed().toStdString();
    if (path.empty() || !platform::FileExists(path)) return;
    platform::ShellOpen(path);
}

bool TMainForm::ListBoxDragDrop(const QMimeData* mime, bool drop) {
    if (mime == nullptr) return false;
    // A drag from the folder browser carries the marker. Its paths come from the browser's current
    // selection, not from the drag's URLs, and are passed through app::SortedUniquePaths.
    if (mime->hasFormat(kFileListDrag)) {
        const QModelIndexList selected = shellListView_->selectionModel()->selectedIndexes();
        // With nothing selected, the drag is refused.
        if (selected.isEmpty()) return false;
        if (drop) {
            std::vector<std::string> paths;
            for (const QModelIndex& index : selected) {
                paths.push_back(fileModel_->filePath(index).toStdString());
            }
            AddFilesToList(app::SortedUniquePaths(paths));
        }
        return true;
    }
    // Other drags add their local-file URLs as given and skip the rest; a drag with no local file
    // is refused.
    if (!mime->hasUrls()) return false;
    std::vector<std::string> paths;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    }
    if (paths.empty()) return false;
    if (drop) AddFilesToList(paths);
    return true;
}

void TMainForm::StartBatchExport(app::ExportType type) {
    const char* const title = "Exporting Files...";
    // Outputs that would overwrite each other or a listed file: refused
    // before anything is written.
    if (const std::string problem =
            app::BatchOutputProblem(fileList_.Entries(), app::OutputExtension(type));
        !problem.empty()) {
        dialogs_->Show({app::MessageIcon::Warning, title, problem});
        return;
    }
    app::BatchOptions options;
    options.type = type;
    options.dataFolder = dataFolder_;
    options.workFiles = app::WorkFiles::DataFolder;
    try {
        // HTML and RTF need no paged engine. Every other type has its engine prepared, and the
        // page area found there goes to the batch.
        if (type != app::ExportType::HTML && type != app::ExportType::RTF) {
            engine::TgtCustomDocumentEngine& engine = *logic_->EngineFor(type);
            const app::Options settings(dataFolder_);
            app::ExportPreparation how;
            how.showSetupDialog = settings.ShowSetupDialog();
            // A batch opens none of its outputs, whatever a single export
            // of the same format asked for.
            how.openAfterCreate = false;
            how.nameOptionsFile = false;
            options.area = app::PrepareExport(engine, how, settings).area;
            options.pagedEngine = &engine;
        }
    } catch (const Error& e) {
        // Warnings gathered so far are shown before the error itself.
        logic_->ShowSettingsWarnings();
        dialogs_->Show({app::MessageIcon::Error, title, e.what()});
        return;
    }
    // Values of the settings that could not be used, before the batch uses
    // their defaults.
    logic_->ShowSettingsWarnings();
    TWaitDlg wait(fileList_.Entries(), options, syntaxParser_, this);
    // Run returns when the batch ends; its errors are then collected into one message.
    const app::BatchResult result = wait.Run();
    std::string problems = wait.Error();
    // Each failure adds a line "source: message", e.g. two failed files give two lines after any
    // general error.
    for (const auto& [source, message] : wait.Failures()) {
        if (!problems.empty()) problems += "\n";
        problems += source + ": " + message;
    }
    // The cleaner note is added only when the cleaner was meant to run and either did not start or
    // left no report.
    if (result.cleanerRun && (!result.cleaner.started || !result.cleaner.reportSeen)) {
        if (!problems.empty()) problems += "\n";
        problems += result.cleaner.started
                        ? "The HTML cleaner wrote no report in time; the pages may not be cleaned."
                        : "The HTML cleaner could not be started; the pages are not cleaned.";
    }
    if (!problems.empty()) dialogs_->Show({app::MessageIcon::Warning, title, problems});
    // Command lines that arrived during the batch run afterwards.
    RunPendingCommandLines();
}

void TMainForm::IndentFileList(const std::string& configuration) {
    // An empty list does nothing and shows nothing.
    if (fileList_.Entries().empty()) return;
    app::IndentResult result;
    try {
        const app::ConfigurationStore store(dataFolder_);
        // ToolEnded follows on both the normal and the error path, so the commands are enabled
        // again either way.
        ToolStarted();
        result = app::RunCodeIndenterOnList(
            store, configuration, fileList_.Entries(), [](int) {}, [this] { ToolStep(); });
        ToolEnded();
    } catch (const Error& e) {
        ToolEnded();
        logic_->ShowSettingsWarnings();
        dialogs_->Show({app::MessageIcon::Error, "Indent", e.what()});
        return;
    }
    logic_->ShowSettingsWarnings();
    // kIndentDone is shown only when the run is Done with no file skipped; otherwise the result is
    // described.
    dialogs_->Show(result.status == app::IndentResult::Status::Done && result.skipped.empty()
                       ? app::kIndentDone
                       : app::DescribeIndentResult(result));
}

}  // namespace lumetra::gui
