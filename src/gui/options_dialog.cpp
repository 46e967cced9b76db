/*
 * Builds and runs the Options dialog: a General tab for the indent configurations, the minimized
 * start and the look, an Advanced tab for page size, export choices and three global hot keys, and
 * a Conversion tab for the default export format and the convert commands' shortcuts. The
 * constructor makes the widgets and FormCreate fills them from the configuration list and
 * Options.ini. The configuration buttons go through OpenEditor or app::DeleteConfiguration, which
 * work on configurations_ and on the main window's list when the setup gives one. A convert
 * shortcut changes its QAction as soon as Assign is clicked. accept writes the list, Options.ini
 * and the hot key file, and an Error keeps the dialog open.
 */
#include "gui/options_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/settings.h"
#include "gui/code_indent_dialog.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace lumetra::gui {

namespace {

// The dialog's caption, also used as the title of its error messages.
constexpr const char* kTitle = "Options";
// The upper bound of the page width and height spin boxes; the lower bound is 0.
constexpr int kMaxPageEdge = 10000;

// Combo_UI's entries, in their index order.
const char* const kLooks[] = {"Office 97", "Office 2000", "Office XP", "Office 2003", "Windows XP"};
// Indexed like kLooks: entry 3, "Office 2003", stands for BarStyle::Office2003, and FormCreate
// matches the setup's style against this table to pick the combo entry.
constexpr app::BarStyle kLookStyles[] = {app::BarStyle::Standard, app::BarStyle::Enhanced,
                                         app::BarStyle::Flat, app::BarStyle::Office2003,
                                         app::BarStyle::XP};
// The convert commands as the lists name them, in export-code order.
const char* const kFormats[] = {"HTML", "PDF", "RTF", "Lotus",      "Bitmap",
                                "PNG",  "JPG", "SVG", "QuattroPro", "Excel"};

// Takes the string's length as well as its bytes, so the text is read as UTF-8 and does not stop
// at an embedded null.
QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// PortableText keeps the stored text the same whatever the user's language, and ShortcutText
// writes it back in the same form.
QKeySequence ShortcutFromText(const std::string& text) {
    return QKeySequence::fromString(Q(text), QKeySequence::PortableText);
}

QKeySequenceEdit* MakeHotKeyField(const char* name, QWidget* parent) {
    auto* field = new QKeySequenceEdit(parent);
    field->setObjectName(name);
    // A hot key is one key combination, not a sequence of them.
    QObject::connect(field, &QKeySequenceEdit::editingFinished, field, [field] {
        const QKeySequence keys = field->keySequence();
        // When the user types more than one combination, only the first is kept: Ctrl+A followed
        // by Ctrl+B leaves just Ctrl+A.
        if (keys.count() > 1) field->setKeySequence(QKeySequence(keys[0]));
    });
    return field;
}

// The inner line edit gets its own object name when the spin box has one; otherwise only the spin
// box is named.
QSpinBox* MakePageEdge(const char* upDown, const char* edit, QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(upDown);
    spin->setRange(0, kMaxPageEdge);
    spin->setAlignment(Qt::AlignRight);
    if (auto* text = spin->findChild<QLineEdit*>()) text->setObjectName(edit);
    return spin;
}

// The label's mnemonic moves the focus to its buddy, so Alt+W, for example, goes to the page width
// field.
QLabel* Buddy(const QString& caption, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

// Writes the shortcut as text in the same portable form that ShortcutFromText reads back.
std::string ShortcutText(const QKeySequence& keys) {
    return keys.toString(QKeySequence::PortableText).toStdString();
}

// ---- TMyListBox ---------------------------------------------------------------

TMyListBox::TMyListBox(QWidget* parent) : QListWidget(parent) {
    // OnChange fires only when the row really differs from the last one seen, so setting the same
    // row again emits nothing.
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row == lastItemIndex_) return;
        lastItemIndex_ = row;
        emit OnChange();
    });
}

// ---- ConfigurationListDelegate ----------------------------------------------------

void ConfigurationListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    painter->save();
    painter->fillRect(option.rect, option.palette.color(QPalette::Base));
    const QString text = index.data(Qt::DisplayRole).toString();
    QFont font = option.font;
    QColor colour = option.palette.color(QPalette::Text);
    // The store's default configuration is drawn bold and in red.
    if (store_.IsDefault(text.toStdString())) {
        font.setBold(true);
        colour = QColor(0xFF, 0x00, 0x00);
    }
    painter->setFont(font);
    painter->setPen(colour);
    painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    // The focused entry still shows where the keyboard is.
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(option.palette.color(QPalette::Text), 1, Qt::DotLine));
        // Shrunk by one pixel on the right and bottom so that the one-pixel frame stays inside the
        // entry.
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

// ---- TOptionsDlg ------------------------------------------------------------------

TOptionsDlg::TOptionsDlg(OptionsSetup setup, QWidget* parent)
    : QDialog(parent), setup_(std::move(setup)), store_(setup_.dataFolder) {
    // The widgets get the object names of the dialog's components, which lets tests find them by
    // name.
    setObjectName("OptionsDlg");
    setWindowTitle(kTitle);
    auto* layout = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    pages_->setObjectName("PageControl");
    layout->addWidget(pages_);

    // "Ge&neral"
    auto* general = new QWidget(pages_);
    general->setObjectName("GeneralSheet");
    auto* generalLayout = new QVBoxLayout(general);
    auto* configBox = new QHBoxLayout;
    listBox_ = new QListWidget(general);
    listBox_->setObjectName("ListBox");
    listBox_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The delegate reads the same store_ as the dialog, so a new default shows as soon as the list
    // is repainted.
    listBox_->setItemDelegate(new ConfigurationListDelegate(store_, listBox_));
    generalLayout->addWidget(Buddy(tr("Code Indent Con&figurations:"), listBox_, general));
    configBox->addWidget(listBox_, 1);
    auto* configButtons = new QVBoxLayout;
    // The Edit button shares the handler of a double click on the list.
    const struct {
        const char* name;
        const char* caption;
        void (TOptionsDlg::*handler)();
    } buttons[] = {{"AddBtn", "&Add", &TOptionsDlg::AddBtnClick},
                   {"EditBtn", "&Edit", &TOptionsDlg::ListBoxDblClick},
                   {"CopyBtn", "Co&py", &TOptionsDlg::CopyBtnClick},
                   {"DeleteBtn", "&Delete", &TOptionsDlg::DeleteBtnClick},
                   {"SetAsDefBtn", "&Set As Default", &TOptionsDlg::SetAsDefBtnClick}};
    for (const auto& b : buttons) {
        auto* button = new QPushButton(tr(b.caption), general);
        button->setObjectName(b.name);
        // With auto-default off, a focused button does not become the default, so Enter still
        // triggers OK.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, b.handler);
        configButtons->addWidget(button);
    }
    configButtons->addStretch(1);
    configBox->addLayout(configButtons);
    generalLayout->addLayout(configBox, 1);
    connect(listBox_, &QListWidget::itemDoubleClicked, this, &TOptionsDlg::ListBoxDblClick);
    minimized_ = new QCheckBox(tr("Start Main Window &Minimized"), general);
    minimized_->setObjectName("cbMinimized");
    generalLayout->addWidget(minimized_);
    auto* lookRow = new QHBoxLayout;
    look_ = new QComboBox(general);
    look_->setObjectName("Combo_UI");
    for (const char* name : kLooks) look_->addItem(name);
    lookRow->addWidget(Buddy(tr("&Look And Feel:"), look_, general));
    lookRow->addWidget(look_, 1);
    generalLayout->addLayout(lookRow);
    pages_->addTab(general, tr("Ge&neral"));

    // "Ad&vanced"
    auto* advanced = new QWidget(pages_);
    advanced->setObjectName("AdvancedSheet");
    auto* advancedForm = new QFormLayout(advanced);
    width_ = MakePageEdge("udWidth", "Edit_Width", advanced);
    height_ = MakePageEdge("udHeight", "Edit_Height", advanced);
    // Defaults set before FormCreate; they stay when Options.ini has no General section.
    width_->setValue(app::Options::kDefaultPdfPageWidth);
    height_->setValue(app::Options::kDefaultPdfPageHeight);
    advancedForm->addRow(Buddy(tr("PDF / Image Page &Width :"), width_, advanced), width_);
    advancedForm->addRow(Buddy(tr("PDF / Image &Height :"), height_, advanced), height_);
    setupDialog_ = new QCheckBox(tr("Show Advanced &Setup Dialog On Export"), advanced);
    setupDialog_->setObjectName("cbSetupDialog");
    advancedForm->addRow(setupDialog_);
    openAfterExport_ = new QCheckBox(
        tr("&Launch Associated Application After Conversion (Single File Only)"), advanced);
    openAfterExport_->setObjectName("cbOpenAfterExport");
    advancedForm->addRow(openAfterExport_);
    const char* const hotKeyCaptions[] = {
        "&Indent Clipboard HotKey :", "Con&vert Clipboard HotKey :", "Ac&tivation HotKey :"};
    // HotKey1 to HotKey3 hold the indent, convert and activation hot keys, in the order
    // IndentHotKeyText, ConvertHotKeyText and ActivationHotKeyText read them.
    for (int i = 0; i < 3; ++i) {
        const std::string name = "HotKey" + std::to_string(i + 1);
        hotKeys_[i] = MakeHotKeyField(name.c_str(), advanced);
        advancedForm->addRow(Buddy(tr(hotKeyCaptions[i]), hotKeys_[i], advanced), hotKeys_[i]);
    }
    pages_->addTab(advanced, tr("Ad&vanced"));

    // "&Conversion"
    auto* conversion = new QWidget(pages_);
    conversion->setObjectName("ConversionSheet");
    auto* conversionLayout = new QGridLayout(conversion);
    exportFormat_ = new QComboBox(conversion);
    exportFormat_->setObjectName("cbDefaultExportFormat");
    for (const char* name : kFormats) exportFormat_->addItem(name);
    conversionLayout->addWidget(Buddy(tr("&Default Export Format:"), exportFormat_, conversion), 0,
                                0);
    conversionLayout->addWidget(exportFormat_, 0, 1, 1, 2);
    commands_ = new TMyListBox(conversion);
    commands_->setObjectName("ListBox1");
    // The rows follow kFormats, so row i picks setup_.convertCommands[i] in SelectedCommand.
    for (const char* name : kFormats) commands_->addItem(name);
    conversionLayout->addWidget(Buddy(tr("&Export Code HotKeys:"), commands_, conversion), 1, 0, 1,
                                3);
    conversionLayout->addWidget(commands_, 2, 0, 1, 3);
    // HotKey4 edits the shortcut of the command selected in ListBox1.
    hotKeys_[3] = MakeHotKeyField("HotKey4", conversion);
    conversionLayout->addWidget(hotKeys_[3], 3, 0, 1, 2);
    auto* assign = new QPushButton(tr("A&ssign"), conversion);
    assign->setObjectName("AssignHKBtn");
    assign->setAutoDefault(false);
    conversionLayout->addWidget(assign, 3, 2);
    connect(commands_, &TMyListBox::OnChange, this, &TOptionsDlg::ListBox1Change);
    connect(assign, &QPushButton::clicked, this, &TOptionsDlg::AssignHKBtnClick);
    pages_->addTab(conversion, tr("&Conversion"));

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    auto* ok = new QPushButton(tr("&OK"), this);
    ok->setObjectName("OKBtn");
    ok->setDefault(true);
    auto* cancel = new QPushButton(tr("&Cancel"), this);
    cancel->setObjectName("CancelBtn");
    buttonRow->addWidget(ok);
    buttonRow->addWidget(cancel);
    layout->addLayout(buttonRow);
    connect(ok, &QPushButton::clicked, this, &TOptionsDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &TOptionsDlg::reject);

    // Runs after every widget exists, since it fills them.
    FormCreate();
    // A fixed size: the one its controls need.
    setFixedSize(sizeHint().expandedTo(QSize(480, 380)));
}

TOptionsDlg::~TOptionsDlg() = default;

void TOptionsDlg::FormCreate() {
    for (size_t i = 0; i < std::size(kLookStyles); ++i) {
        // A style that matches no entry leaves the combo on its first entry, which it selected
        // when the first item was added.
        if (kLookStyles[i] == setup_.barStyle) look_->setCurrentIndex(static_cast<int>(i));
    }
    pages_->setCurrentIndex(0);
    // Without the configuration list file, configurations_ stays empty and the list shows nothing.
    if (platform::FileExists(setup_.dataFolder + std::string(app::data_files::kConfigList))) {
        configurations_ = store_.ReadList();
    }
    ShowConfigurations();

    const app::Options options(setup_.dataFolder);
    // Without the file or its General section, every other control keeps its constructor default.
    if (!options.FileExists() || !options.HasGeneralSection()) return;
    minimized_->setChecked(options.StartMinimized());
    hotKeys_[0]->setKeySequence(ShortcutFromText(options.IndentHotKey()));
    hotKeys_[1]->setKeySequence(ShortcutFromText(options.ConvertHotKey()));
    hotKeys_[2]->setKeySequence(ShortcutFromText(options.ActivationHotKey()));
    width_->setValue(options.PdfPageWidth());
    height_->setValue(options.PdfPageHeight());
    setupDialog_->setChecked(options.ShowSetupDialog());
    const int format = options.DefaultExportFormat();
    // A code no entry stands for shows as HTML, the export Convert falls
    // back to for it.
    exportFormat_->setCurrentIndex(format >= 0 && format < exportFormat_->count() ? format : 0);
    openAfterExport_->setChecked(options.OpenAfterExport());
}

int TOptionsDlg::LookIndex() const {
    return look_->currentIndex();
}

std::string TOptionsDlg::LookText() const {
    return look_->currentText().toStdString();
}

std::string TOptionsDlg::IndentHotKeyText() const {
    return ShortcutText(hotKeys_[0]->keySequence());
}
std::string TOptionsDlg::ConvertHotKeyText() const {
    return ShortcutText(hotKeys_[1]->keySequence());
}
std::string TOptionsDlg::ActivationHotKeyText() const {
    return ShortcutText(hotKeys_[2]->keySequence());
}

QAction* TOptionsDlg::SelectedCommand() const {
    const int row = commands_->currentRow();
    // Null without a selection or past the actions the setup gave: with ten rows but eight
    // actions, rows 8 and 9 give null.
    if (row < 0 || static_cast<size_t>(row) >= setup_.convertCommands.size()) return nullptr;
    return setup_.convertCommands[static_cast<size_t>(row)];
}

void TOptionsDlg::ListBox1Change() {
    // Shows the newly selected command's current shortcut in HotKey4.
    if (QAction* command = SelectedCommand()) hotKeys_[3]->setKeySequence(command->shortcut());
}

void TOptionsDlg::AssignHKBtnClick() {
    // The shortcut goes onto the action at once, before OK; accept later writes every action's
    // shortcut to the hot key file.
    if (QAction* command = SelectedCommand()) command->setShortcut(hotKeys_[3]->keySequence());
}

std::string TOptionsDlg::SelectedConfiguration() const {
    const int row = listBox_->currentRow();
    // Empty when no row is selected.
    if (row < 0 || static_cast<size_t>(row) >= configurations_.size()) return {};
    return configurations_[static_cast<size_t>(row)];
}

void TOptionsDlg::ShowConfigurations() {
    const QString selected = Q(SelectedConfiguration());
    listBox_->clear();
    for (const std::string& name : configurations_) listBox_->addItem(Q(name));
    // After the refill, the entry with the same name is selected again when it is still listed.
    const auto again = listBox_->findItems(selected, Qt::MatchExactly);
    if (!selected.isEmpty() && !again.isEmpty()) listBox_->setCurrentItem(again.front());
}

void TOptionsDlg::MainListChanged() {
    // The callback is optional; without one nothing happens.
    if (setup_.mainListChanged) setup_.mainListChanged();
}

void TOptionsDlg::OpenEditor(app::EditorOpening opening) {
    // Without a main list from the setup, a local empty list stands in and is dropped when this
    // method returns.
    std::vector<std::string> ownMainList;
    std::vector<std::string>* mainList =
        setup_.mainList != nullptr ? setup_.mainList : &ownMainList;
    TCodeIndentDlg editor(CodeIndentSetup{setup_.dataFolder, setup_.dialogs, setup_.parser,
                                          app::ConfigurationLists{&configurations_, mainList}},
                          this);
    try {
        // False from Open means there is nothing to edit, and the editor is not shown.
        if (!editor.Open(opening, SelectedConfiguration())) return;
    } catch (const Error& e) {
        setup_.dialogs->Show({app::MessageIcon::Error, kTitle, e.what()});
        return;
    }
    // execEditor, when set, runs the editor in place of the modal exec.
    if (execEditor) {
        execEditor(editor);
    } else {
        editor.exec();
    }
    // Only a saved editor refreshes the list and tells the main window; a cancelled one changes
    // nothing here.
    if (editor.SaveResult() == app::ConfigurationEditor::SaveResult::Saved) {
        ShowConfigurations();
        MainListChanged();
    }
}

void TOptionsDlg::AddBtnClick() {
    OpenEditor(app::EditorOpening::Add);
}

void TOptionsDlg::ListBoxDblClick() {
    OpenEditor(app::EditorOpening::Edit);
}

void TOptionsDlg::CopyBtnClick() {
    OpenEditor(app::EditorOpening::Copy);
}

void TOptionsDlg::DeleteBtnClick() {
    std::vector<std::string> ownMainList = store_.ReadList();
    std::vector<std::string>* mainList =
        setup_.mainList != nullptr ? setup_.mainList : &ownMainList;
    try {
        const app::DeleteResult result = app::DeleteConfiguration(
            store_, configurations_, listBox_->currentRow(), *mainList, *setup_.dialogs);
        // Only an actual deletion refreshes; a refusal or a cancelled question leaves the list as
        // it is.
        if (result != app::DeleteResult::Deleted) return;
    } catch (const Error& e) {
        setup_.dialogs->Show({app::MessageIcon::Error, kTitle, e.what()});
        return;
    }
    ShowConfigurations();
    MainListChanged();
}

void TOptionsDlg::SetAsDefBtnClick() {
    const std::string name = SelectedConfiguration();
    // Without a selection there is nothing to make the default.
    if (name.empty()) return;
    try {
        app::SetAsDefault(store_, name);
    } catch (const Error& e) {
        setup_.dialogs->Show({app::MessageIcon::Error, kTitle, e.what()});
    }
    // Repainted even after a failure, so the bold red mark always follows what the store holds.
    listBox_->viewport()->update();
}

void TOptionsDlg::accept() {
    try {
        // The same names again need no write (and a data folder without
        // configurations gets no list).
        if (configurations_ != store_.ReadList()) store_.WriteList(configurations_);
        // The main window's list takes the dialog's names even when nothing was written.
        if (setup_.mainList != nullptr) *setup_.mainList = configurations_;
        MainListChanged();

        app::Options options(setup_.dataFolder);
        options.SetStartMinimized(minimized_->isChecked());
        options.SetIndentHotKey(IndentHotKeyText());
        options.SetConvertHotKey(ConvertHotKeyText());
        options.SetActivationHotKey(ActivationHotKeyText());
        platform::IniFile& ini = options.Ini();
        const std::string general(app::Options::kGeneral);
        // The page size is written as the spin boxes' text, straight into the General section.
        ini.WriteString(general, "PDF Page Width", width_->text().toStdString());
        ini.WriteString(general, "PDF Page Height", height_->text().toStdString());
        options.SetDefaultExportFormat(exportFormat_->currentIndex());
        options.SetShowSetupDialog(setupDialog_->isChecked());
        options.SetOpenAfterExport(openAfterExport_->isChecked());

        // Each convert command's shortcut is stored under the command's name in the hot key file's
        // section.
        platform::IniFile hotKeys(setup_.dataFolder + std::string(app::data_files::kHotKeysIni));
        for (size_t i = 0; i < setup_.convertCommands.size(); ++i) {
            // Rows past the known command names and rows without an action are skipped.
            if (i >= app::kConvertCommandNames.size() || setup_.convertCommands[i] == nullptr) {
                continue;
            }
            hotKeys.WriteString(std::string(app::kHotKeysSection),
                                std::string(app::kConvertCommandNames[i]),
                                ShortcutText(setup_.convertCommands[i]->shortcut()));
        }
    } catch (const Error& e) {
        setup_.dialogs->Show({app::MessageIcon::Error, kTitle, e.what()});
        return;
    }
    QDialog::accept();
}

}  // namespace lumetra::gui
