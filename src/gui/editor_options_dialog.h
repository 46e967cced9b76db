#pragma once
// "&Editor Options": the dialog that edits the editors' global options
// (app::EditorOptions). The dialog only edits a copy; ExecEditorOptions
// shows it, and on OK saves the options to the data folder's Editor.ini and
// applies them to every editor at once.
//
// Object names: "EditorOptionsDlg"; "FontName", "FontSize", "FontColor",
// "BackColor", "TabStops", "BlockIndent", "GutterVisible", "GutterWidth",
// "LineNumbers", "WordWrap"; the text styles: "StyleList", "StyleColor",
// "StyleBackColor", "StyleUseMemoColor", "StyleBold", "StyleItalic",
// "StyleUnderline", "StyleStrikeOut"; a colour field's picker button is its
// name followed by "Button"; "ErrorLabel", "OkButton", "CancelButton".

#include <QDialog>
#include <string>

#include "app/desktop/editor_options.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;

namespace lumetra::app {
class IUserDialogs;
}

namespace lumetra::gui {

class TEditorOptionsDlg : public QDialog {
    Q_OBJECT

  public:
    explicit TEditorOptionsDlg(const app::EditorOptions& options, QWidget* parent = nullptr);

    // The options the controls hold; false, with the reason in `error`, when
    // a value is not valid (a colour or the tab stops).
    bool ReadControls(app::EditorOptions& out, QString* error = nullptr) const;
    // The options as accepted (valid after OK).
    const app::EditorOptions& Options() const { return options_; }

    void accept() override;

  private:
    QLineEdit* AddColorField(QFormLayout* form, const QString& label, const char* name);
    void ShowStyle(int index);
    // Stores the style controls into the style they show; false when a
    // colour is not valid.
    bool StoreStyle(QString* error);

    app::EditorOptions options_;
    int shownStyle_ = -1;
    QComboBox* fontName_ = nullptr;
    QSpinBox* fontSize_ = nullptr;
    QLineEdit* fontColor_ = nullptr;
    QLineEdit* backColor_ = nullptr;
    QLineEdit* tabStops_ = nullptr;
    QSpinBox* blockIndent_ = nullptr;
    QCheckBox* gutter_ = nullptr;
    QSpinBox* gutterWidth_ = nullptr;
    QCheckBox* lineNumbers_ = nullptr;
    QCheckBox* wordWrap_ = nullptr;
    QListWidget* styles_ = nullptr;
    QLineEdit* styleColor_ = nullptr;
    QLineEdit* styleBack_ = nullptr;
    QCheckBox* styleUseMemoColor_ = nullptr;
    QCheckBox* styleBold_ = nullptr;
    QCheckBox* styleItalic_ = nullptr;
    QCheckBox* styleUnderline_ = nullptr;
    QCheckBox* styleStrikeOut_ = nullptr;
    QLabel* error_ = nullptr;
};

// Shows the dialog with the options of `dataFolder`'s Editor.ini; on OK
// saves them there and applies them to every editor. Returns whether OK was
// chosen. When the file cannot be written the options still apply to this
// session and `dialogs` (a message box when null) says why.
bool ExecEditorOptions(QWidget* parent, const std::string& dataFolder,
                       app::IUserDialogs* dialogs = nullptr);

// At start-up: the options of `dataFolder`'s Editor.ini (defaults where it
// says nothing) applied to every editor.
void LoadEditorOptions(const std::string& dataFolder);

}  // namespace lumetra::gui
