#pragma once
// The editor control of the desktop program: a plain-text view of one source
// file, coloured by a syntax parser. It keeps an exporting::TDCMemo equal to
// what it shows, and that model is what every export reads, so what is seen
// is what is exported.
//
// The text is the file's bytes: loading and saving give the same bytes back
// (bytes that are not UTF-8 are shown as Windows-1252 characters and written
// back as they were; line ends stay as loaded; a missing final line end stays
// missing; a byte-order mark is not shown and is written back, and a UTF-16
// file is shown as text and written back as UTF-16). Colouring is lazy: only the lines shown are
// given formats, and the line states above them are computed without formats (EditorHighlighter).
//
// The editor follows the global editor options (app::EditorOptions applied
// through syntax::GlobalMemoOptions()): font, background, tab stops, gutter,
// line numbers and word wrap change in every editor at once.

#include <QFlags>
#include <QPlainTextEdit>
#include <QPointer>
#include <memory>
#include <string>
#include <utility>

#include "export/memo.h"
#include "platform/source_text.h"
#include "syntax/global_options.h"

namespace lumetra::syntax {
class TSyntaxParser;
}

namespace lumetra::gui {

class EditorHighlighter;
class EditorGutter;
class FindDialog;

class CodeEditor : public QPlainTextEdit, private syntax::IGlobalOptionsListener {
    Q_OBJECT

  public:
    explicit CodeEditor(QWidget* parent = nullptr);
    ~CodeEditor() override;

    // The parser that colours the text (borrowed; it must outlive the editor
    // or be replaced first); null shows the text plain.
    void SetSyntaxParser(syntax::TSyntaxParser* parser);
    syntax::TSyntaxParser* SyntaxParser() const;

    // The text model the exports walk, brought up to date with the widget
    // (rebuilt from the text only when the text changed since the last call).
    exporting::TDCMemo& Memo();

    // The file's text becomes the text (platform/source_text.h: a
    // byte-order mark is no character, UTF-16 is read as such); the
    // document name becomes `path` and the file's form SourceForm(). Throws
    // lumetra::Error (EFOpenError) when it cannot be read.
    void LoadFromFile(const std::string& path);
    // Writes the text in SourceForm() (the mark of the file loaded, UTF-16
    // back as UTF-16); the document name becomes `path`. Throws
    // lumetra::Error (EFCreateError) when it cannot be written.
    void SaveToFile(const std::string& path);
    const platform::SourceForm& SourceForm() const { return sourceForm_; }
    void SetSourceForm(const platform::SourceForm& form) { sourceForm_ = form; }
    // The text as the bytes it stands for, and replacing it (one undo step).
    std::string Bytes() const;
    void SetBytes(const std::string& bytes);
    const std::string& DocumentName() const { return documentName_; }
    // The line end the text was loaded with ("\n" for a new text).
    QString LineEnd() const { return lineEnd_; }

    // ---- view ----------------------------------------------------------------
    // Set by the global options whenever they change; these change this
    // editor alone until then.
    void SetGutterVisible(bool value);
    bool GutterVisible() const { return gutterVisible_; }
    void SetLineNumbersVisible(bool value);
    bool LineNumbersVisible() const { return lineNumbers_; }
    void SetWordWrap(bool value);
    bool WordWrap() const { return lineWrapMode() != QPlainTextEdit::NoWrap; }
    // The gutter's width in pixels (0 when hidden).
    int GutterWidth() const;
    QWidget* Gutter() const;
    // Font, colours, tab stops and view switches of the global options.
    void ApplyGlobalOptions();
    // The tab stops in force, as columns (the first ones of the endless list).
    std::vector<int> TabStopColumns() const;

    // ---- colouring -----------------------------------------------------------
    // The first and last block shown (first > last when nothing is).
    std::pair<int, int> VisibleBlocks() const;
    // Gives the lines shown their colours (painting does it too).
    void ColourVisibleLines();
    EditorHighlighter& Highlighter() const { return *highlighter_; }

    // ---- find and replace ----------------------------------------------------
    enum FindFlag {
        MatchCase = 1,
        WholeWord = 2,
        Backward = 4,
        NoWrapAround = 8,  // stop at the end (start) instead of going on from the other end
    };
    Q_DECLARE_FLAGS(FindFlags, FindFlag)

    // Selects the next match after the selection (before it, backward);
    // false when there is none (the selection stays).
    bool FindText(const QString& text, FindFlags flags = {});
    // The last FindText again; false when there was none.
    bool FindNext();
    // Replaces the selection when it is a match, then finds the next match.
    // Returns whether something was replaced. Nothing in read-only mode.
    bool Replace(const QString& text, const QString& replacement, FindFlags flags = {});
    // Every match from the start of the text, as one undo step; the number
    // replaced (0 in read-only mode).
    int ReplaceAll(const QString& text, const QString& replacement, FindFlags flags = {});
    const QString& LastSearch() const { return lastSearch_; }
    FindFlags LastFindFlags() const { return lastFlags_; }
    // The find and replace dialogs (modeless, owned by the editor).
    FindDialog* ShowFindDialog();
    FindDialog* ShowReplaceDialog();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

  private:
    friend class EditorGutter;
    void GlobalOptionsChanged() override;
    void PaintGutter(QPaintEvent* event);
    void UpdateGutterWidth();
    void ApplyTabStops();
    // Typed or pasted text does not take on the byte mark of its neighbour.
    void PlainInsertionFormat();
    // Replaces a selection next to byte characters by `text`; false (nothing
    // done) otherwise.
    bool ReplaceSelectionPlainly(const QString& text);
    FindDialog* ShowDialog(bool replace);

    exporting::TDCMemo memo_;
    bool memoStale_ = true;
    std::string documentName_;
    platform::SourceForm sourceForm_;
    QString lineEnd_ = QStringLiteral("\n");
    // Whether the document may hold byte characters (kept once seen, since
    // undo can bring them back).
    bool checkRaw_ = false;
    std::unique_ptr<EditorHighlighter> highlighter_;
    EditorGutter* gutter_ = nullptr;
    bool gutterVisible_ = true;
    int gutterMinWidth_ = 32;
    bool lineNumbers_ = false;
    QString lastSearch_;
    FindFlags lastFlags_;
    QPointer<FindDialog> findDialog_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CodeEditor::FindFlags)

}  // namespace lumetra::gui
