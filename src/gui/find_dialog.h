#pragma once
// The editor's find and replace dialog: a thin face over CodeEditor's
// FindText, Replace and ReplaceAll. Modeless; one per editor.
//
// Object names: "FindDialog" or "ReplaceDialog"; "FindText", "ReplaceText",
// "MatchCase", "WholeWord", "SearchBackward", "FindNextButton",
// "ReplaceButton", "ReplaceAllButton", "CloseButton", "FindStatus".

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lumetra::gui {

class CodeEditor;

class FindDialog : public QDialog {
    Q_OBJECT

  public:
    FindDialog(CodeEditor* editor, bool replace);

    bool IsReplace() const { return replaceEdit_ != nullptr; }
    void SetFindText(const QString& text);
    // What the status line says after the last command.
    QString Status() const;

    void FindNextClick();
    void ReplaceClick();
    void ReplaceAllClick();

  private:
    int Flags() const;
    void NotFound();

    CodeEditor* editor_;
    QLineEdit* findEdit_ = nullptr;
    QLineEdit* replaceEdit_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
    QCheckBox* wholeWord_ = nullptr;
    QCheckBox* backward_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace lumetra::gui
