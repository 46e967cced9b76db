/*
 * Shows source text in a Qt plain-text widget and keeps an exporting model (memo_) and a
 * highlighter in step with it. Text comes in through LoadFromFile or SetBytes. It is decoded so
 * that bytes that are not text become characters marked with kRawBytesProperty. Bytes() encodes
 * the document back with its line end. Every document change marks the model stale; Memo() refills
 * it from Bytes() only when asked, and the highlighter reads stored lines only from a model that
 * is current. The class also draws the gutter, sets tab stops from the model's stops, keeps new
 * text from taking the byte marking, and does find and replace.
 */
#include "gui/code_editor.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "app/desktop/editor_options.h"
#include "gui/editor_highlighter.h"
#include "gui/editor_text.h"
#include "gui/find_dialog.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"

namespace lumetra::gui {

// The strip left of the text: blank, or with line numbers.
class EditorGutter : public QWidget {
  public:
    // A child of the editor. Its place and size are set only by UpdateGutterWidth and resizeEvent.
    explicit EditorGutter(CodeEditor* editor) : QWidget(editor), editor_(editor) {
        setObjectName(QStringLiteral("Gutter"));
    }
    QSize sizeHint() const override { return {editor_->GutterWidth(), 0}; }

  protected:
    // Painting is passed to the editor, which holds the blocks, font and palette that the numbers
    // need.
    void paintEvent(QPaintEvent* event) override { editor_->PaintGutter(event); }

  private:
    CodeEditor* editor_;
};

namespace {

// Tab stops are given to the text layout up to this column; beyond it the
// layout's own even spacing continues them.
constexpr int kTabColumns = 1024;

// NoWrapAround has no document flag; FindText handles it by choosing whether to search a second
// time.
QTextDocument::FindFlags ToDocumentFlags(CodeEditor::FindFlags flags) {
    QTextDocument::FindFlags f;
    if (flags & CodeEditor::MatchCase) f |= QTextDocument::FindCaseSensitively;
    if (flags & CodeEditor::WholeWord) f |= QTextDocument::FindWholeWords;
    if (flags & CodeEditor::Backward) f |= QTextDocument::FindBackward;
    return f;
}

}  // namespace

CodeEditor::CodeEditor(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("CodeEditor"));
    // Connected before the highlighter, so that the model counts as stale
    // when the highlighter hears of a change.
    connect(document(), &QTextDocument::contentsChange, this, [this] { memoStale_ = true; });
    highlighter_ = std::make_unique<EditorHighlighter>(document(), memo_, checkRaw_);
    highlighter_->VisibleBlocks = [this] { return VisibleBlocks(); };
    // Returns false while the model is stale, so the highlighter never reads lines of an outdated
    // text. A line past the model's end reads as empty.
    highlighter_->LineBytes = [this](int n, std::string_view& line) {
        if (memoStale_) return false;
        line = n < memo_.LineCount() ? memo_.StoredLine(n) : std::string_view();
        return true;
    };
    // A repaint of the viewport runs paintEvent, which colours the lines now visible.
    connect(highlighter_.get(), &EditorHighlighter::Invalidated, viewport(),
            qOverload<>(&QWidget::update));
    connect(document(), &QTextDocument::contentsChanged, this, [this] { memoStale_ = true; });

    gutter_ = new EditorGutter(this);
    // The number of digits can change with the line count; going from 99 to 100 lines needs one
    // more digit.
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateGutterWidth(); });
    // When the text scrolls, the gutter scrolls by the same amount. Otherwise only the gutter
    // strip level with the updated area is repainted.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy != 0) {
            gutter_->scroll(0, dy);
        } else {
            gutter_->update(0, rect.y(), gutter_->width(), rect.height());
        }
    });

    // From now on GlobalOptionsChanged is called when the global options change. The destructor
    // removes the listener again.
    syntax::GlobalMemoOptions().AddListener(this);
    ApplyGlobalOptions();
}

CodeEditor::~CodeEditor() {
    syntax::GlobalMemoOptions().RemoveListener(this);
    // The highlighter leaves the document before the document goes.
    highlighter_.reset();
}

// ---- parser and model ------------------------------------------------------------

void CodeEditor::SetSyntaxParser(syntax::TSyntaxParser* parser) {
    // The model and the highlighter are both given the parser, so their results match.
    memo_.SetSyntaxParser(parser);
    highlighter_->SetParser(parser);
}

syntax::TSyntaxParser* CodeEditor::SyntaxParser() const {
    return memo_.SyntaxParser();
}

exporting::TDCMemo& CodeEditor::Memo() {
    // The refill encodes the whole document, so it is done only when someone asks for the model.
    if (memoStale_) {
        memo_.AssignText(Bytes());
        memoStale_ = false;
    }
    return memo_;
}

// ---- bytes -----------------------------------------------------------------------

void CodeEditor::LoadFromFile(const std::string& path) {
    // One read for the widget and the model: what is shown is what the
    // exports walk. A file that cannot be read changes nothing.
    platform::SourceText source = platform::ReadSourceFile(path);
    const DecodedText decoded = DecodeBytes(source.text);
    // The file's line end is kept; Bytes() writes lines back with it.
    lineEnd_ = decoded.lineEnd;
    // Set only when the file held byte characters. It is passed on to DocumentBytes and the
    // highlighter.
    checkRaw_ = !decoded.raw.empty();
    sourceForm_ = source.form;
    // Loading is no edit to undo; the document is filled directly (the
    // widget's own setPlainText formats the whole text once more).
    QTextDocument* doc = document();
    doc->setUndoRedoEnabled(false);
    doc->setPlainText(decoded.text);
    // Marks the byte characters after setPlainText has filled the document, so the marks are put
    // on the finished text.
    MarkDecoded(*doc, decoded);
    doc->setUndoRedoEnabled(true);
    doc->setModified(false);
    moveCursor(QTextCursor::Start);
    // The model is filled from the same read. Clearing the stale flag must come after
    // setPlainText, whose change signals set it, or Memo() would refill the model from Bytes().
    memo_.LoadFromSource(std::move(source), path);
    memoStale_ = false;
    documentName_ = path;
    highlighter_->Invalidate();
}

void CodeEditor::SaveToFile(const std::string& path) {
    std::string bytes = Bytes();
    // Written in the form the text was read in (sourceForm_), not in the form the editor holds.
    platform::WriteFileAtomically(path, platform::EncodeSourceText(bytes, sourceForm_));
    documentName_ = path;
    document()->setModified(false);
    // The model's document name follows the file saved, as exports title it.
    memo_.LoadFromSource({std::move(bytes), sourceForm_}, path);
    memoStale_ = false;
}

std::string CodeEditor::Bytes() const {
    return DocumentBytes(*document(), checkRaw_, lineEnd_);
}

void CodeEditor::SetBytes(const std::string& bytes) {
    const DecodedText decoded = DecodeBytes(bytes);
    // An empty text has no line ends for undo to bring back: the new text's
    // line end can be the document's.
    if (document()->isEmpty()) lineEnd_ = decoded.lineEnd;
    // Only ever turned on here: undo can bring back byte characters from the earlier text.
    if (!decoded.raw.empty()) checkRaw_ = true;
    QTextCursor cursor(document());
    ReplaceWithDecoded(cursor, decoded, lineEnd_);
}

// ---- view --------------------------------------------------------------------------

void CodeEditor::GlobalOptionsChanged() {
    ApplyGlobalOptions();
}

void CodeEditor::ApplyGlobalOptions() {
    const platform::FontDesc& f = memo_.Font();
    QFont font(QString::fromStdString(f.Name));
    // Guards against a point size of zero or below.
    font.setPointSize(std::max(1, f.Size));
    // Asks for a fixed-pitch font; the tab stops and gutter width below are measured from one
    // character.
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
    QPalette p = palette();
    p.setColor(QPalette::Base, ToQColor(memo_.Color()));
    p.setColor(QPalette::Text, ToQColor(f.Color));
    setPalette(p);

    const app::EditorOptions& view = app::CurrentEditorOptions();
    gutterVisible_ = view.GutterVisible;
    gutterMinWidth_ = view.GutterWidth;
    lineNumbers_ = view.LineNumbers;
    setLineWrapMode(view.WordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Must come after setFont, because a tab column is measured as the width of a space in the new
    // font.
    ApplyTabStops();
    UpdateGutterWidth();
    highlighter_->Invalidate();
}

std::vector<int> CodeEditor::TabStopColumns() const {
    std::vector<int> columns;
    const exporting::TabStops& stops = memo_.Stops();
    // Lists each stop up to kTabColumns. With a stop every 4 columns that is 4, 8, ..., 1024, or
    // 256 columns.
    for (int c = stops.NextStop(0); c <= kTabColumns; c = stops.NextStop(c)) columns.push_back(c);
    return columns;
}

void CodeEditor::ApplyTabStops() {
    // The layout puts a tab at the first stop beyond the text before it, the
    // same rule as the model's display form, given stops at whole columns of
    // the fixed-pitch font.
    const qreal column = QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' '));
    QTextOption option = document()->defaultTextOption();
    QList<QTextOption::Tab> tabs;
    const std::vector<int> columns = TabStopColumns();
    // Each stop is placed at its column times the width of one space, in pixels.
    for (int c : columns) tabs.append(QTextOption::Tab(c * column, QTextOption::LeftTab));
    option.setTabs(tabs);
    // Beyond the listed stops the layout repeats the last gap. For stops ending at 1020 and 1024
    // that gap is 4; with fewer than two stops it is 8.
    const int interval = columns.size() >= 2 ? columns.back() - columns[columns.size() - 2] : 8;
    option.setTabStopDistance(interval * column);
    option.setWrapMode(wordWrapMode());
    document()->setDefaultTextOption(option);
}

void CodeEditor::SetGutterVisible(bool value) {
    gutterVisible_ = value;
    UpdateGutterWidth();
}

void CodeEditor::SetLineNumbersVisible(bool value) {
    lineNumbers_ = value;
    UpdateGutterWidth();
    gutter_->update();
}

void CodeEditor::SetWordWrap(bool value) {
    setLineWrapMode(value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

int CodeEditor::GutterWidth() const {
    if (!gutterVisible_) return 0;
    int width = gutterMinWidth_;
    if (lineNumbers_) {
        // For example, 1234 lines give 4 digits. If a '9' is 7 pixels wide, the gutter needs 8 +
        // 28 = 36 pixels, unless the minimum width is larger.
        const int digits = QString::number(std::max(1, blockCount())).size();
        const int needed = 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
        width = std::max(width, needed);
    }
    return width;
}

QWidget* CodeEditor::Gutter() const {
    return gutter_;
}

void CodeEditor::UpdateGutterWidth() {
    const int width = GutterWidth();
    // The viewport margin reserves the gutter's room left of the text; a width of 0 hides the
    // gutter.
    setViewportMargins(width, 0, 0, 0);
    gutter_->setVisible(width > 0);
    const QRect r = contentsRect();
    gutter_->setGeometry(QRect(r.left(), r.top(), width, r.height()));
}

void CodeEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect r = contentsRect();
    // Keeps the gutter as tall as the editor's contents after a resize.
    gutter_->setGeometry(QRect(r.left(), r.top(), GutterWidth(), r.height()));
}

void CodeEditor::PaintGutter(QPaintEvent* event) {
    QPainter painter(gutter_);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    if (!lineNumbers_) return;
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    QTextBlock block = firstVisibleBlock();
    // Starts at the first visible block, in viewport coordinates. The viewport has only a left
    // margin, so it shares its top with the gutter.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    const int lineHeight = fontMetrics().height();
    // Stops at the first block below the area being repainted; hidden blocks take no number.
    while (block.isValid() && top <= event->rect().bottom()) {
        const int bottom = top + qRound(blockBoundingRect(block).height());
        if (block.isVisible() && bottom >= event->rect().top()) {
            // Numbers are 1-based and right-aligned, 4 pixels short of the gutter's edge.
            painter.drawText(0, top, gutter_->width() - 4, lineHeight, Qt::AlignRight,
                             QString::number(block.blockNumber() + 1));
        }
        block = block.next();
        top = bottom;
    }
}

// ---- colouring ---------------------------------------------------------------------

std::pair<int, int> CodeEditor::VisibleBlocks() const {
    QTextBlock block = firstVisibleBlock();
    // Without a block, the range {0, -1} is empty.
    if (!block.isValid()) return {0, -1};
    const int first = block.blockNumber();
    int last = first;
    qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
    const int height = viewport()->height();
    // The last block counted may be only partly in view; it is still included.
    while (block.isValid() && top <= height) {
        last = block.blockNumber();
        top += blockBoundingRect(block).height();
        block = block.next();
    }
    return {first, last};
}

void CodeEditor::ColourVisibleLines() {
    const auto [first, last] = VisibleBlocks();
    highlighter_->ColourBlocks(first, last);
}

void CodeEditor::paintEvent(QPaintEvent* event) {
    // Colours before the base paint, so this paint already shows the new colours.
    ColourVisibleLines();
    QPlainTextEdit::paintEvent(event);
}

// ---- typing ------------------------------------------------------------------------

void CodeEditor::PlainInsertionFormat() {
    const QTextCursor c = textCursor();
    // With a selection the insertion format is left alone; ReplaceSelectionPlainly deals with that
    // case.
    if (c.hasSelection()) return;
    QTextCharFormat format = c.charFormat();
    // Removes the byte marking from the format that new text takes, so typed text next to a byte
    // character is stored as text.
    if (!format.hasProperty(kRawBytesProperty)) return;
    format.clearProperty(kRawBytesProperty);
    setCurrentCharFormat(format);
}

void CodeEditor::keyPressEvent(QKeyEvent* event) {
    // Shift+Return would put a line separator inside the line, which a
    // source file does not have: it is a line end like Return.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ShiftModifier)) {
        // The same key, repeat flag and count, minus Shift, so the widget inserts an ordinary line
        // end.
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier,
                        event->text(), event->isAutoRepeat(), event->count());
        PlainInsertionFormat();
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    const QString text = event->text();
    // Printable text typed without Control, Alt or Meta. Shortcuts and control keys go to the
    // widget unchanged.
    const bool typed =
        !text.isEmpty() && !isReadOnly() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
    if (typed && ReplaceSelectionPlainly(text)) {
        event->accept();
        return;
    }
    if (!text.isEmpty()) PlainInsertionFormat();
    QPlainTextEdit::keyPressEvent(event);
}

bool CodeEditor::ReplaceSelectionPlainly(const QString& text) {
    // Text typed or pasted over a selection would take on the format of the
    // character before the selection's end; next to a byte character it
    // would be stored as bytes. Only then is the replacement done here, as
    // the widget does it (one undo step).
    QTextCursor c = textCursor();
    // With a selection, charFormat is the format before the selection's end, which is where the
    // new text would take its format from.
    if (!c.hasSelection() || !c.charFormat().hasProperty(kRawBytesProperty)) return false;
    c.beginEditBlock();
    c.removeSelectedText();
    // The format at the cursor once the selection is gone, minus the byte marking.
    QTextCharFormat format = c.charFormat();
    format.clearProperty(kRawBytesProperty);
    c.insertText(text, format);
    c.endEditBlock();
    setTextCursor(c);
    ensureCursorVisible();
    return true;
}

void CodeEditor::inputMethodEvent(QInputMethodEvent* event) {
    PlainInsertionFormat();
    QPlainTextEdit::inputMethodEvent(event);
}

void CodeEditor::insertFromMimeData(const QMimeData* source) {
    // Pasted or dropped text over a selection next to a byte character is handled like typed text.
    if (source->hasText() && !isReadOnly() && ReplaceSelectionPlainly(source->text())) return;
    PlainInsertionFormat();
    QPlainTextEdit::insertFromMimeData(source);
}

// ---- find and replace --------------------------------------------------------------

bool CodeEditor::FindText(const QString& text, FindFlags flags) {
    // Stored even when empty, so FindNext after an empty search finds nothing.
    lastSearch_ = text;
    lastFlags_ = flags;
    if (text.isEmpty()) return false;
    const QTextDocument::FindFlags f = ToDocumentFlags(flags);
    QTextCursor found = document()->find(text, textCursor(), f);
    // When nothing is found past the cursor, the search starts again from the document's start, or
    // from its end when searching backward, unless NoWrapAround is set.
    if (found.isNull() && !(flags & NoWrapAround)) {
        QTextCursor from(document());
        if (flags & Backward) from.movePosition(QTextCursor::End);
        found = document()->find(text, from, f);
    }
    if (found.isNull()) return false;
    setTextCursor(found);
    return true;
}

bool CodeEditor::FindNext() {
    if (lastSearch_.isEmpty()) return false;
    return FindText(lastSearch_, lastFlags_);
}

bool CodeEditor::Replace(const QString& text, const QString& replacement, FindFlags flags) {
    if (isReadOnly() || text.isEmpty()) return false;
    QTextCursor c = textCursor();
    const Qt::CaseSensitivity cs = (flags & MatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    bool replaced = false;
    // Replaces only when the current selection is the searched text, with case compared as
    // MatchCase asks. WholeWord is not checked here.
    if (c.hasSelection() && c.selectedText().compare(text, cs) == 0) {
        c.insertText(replacement, QTextCharFormat());
        // Backward: puts the cursor at the start of the replacement so the next search looks
        // before it. Replacing "ab" at 10 to 12 with "xyz" leaves the cursor at 13, and this moves
        // it to 10.
        if (flags & Backward) c.setPosition(c.position() - static_cast<int>(replacement.size()));
        setTextCursor(c);
        replaced = true;
    }
    // Runs either way, so the next match becomes the selection for the next Replace.
    FindText(text, flags);
    return replaced;
}

int CodeEditor::ReplaceAll(const QString& text, const QString& replacement, FindFlags flags) {
    lastSearch_ = text;
    lastFlags_ = flags;
    if (isReadOnly() || text.isEmpty()) return 0;
    // Replace all always goes forward from the start, so Backward is dropped.
    const QTextDocument::FindFlags f = ToDocumentFlags(flags & ~FindFlags(Backward));
    QTextCursor edit(document());
    // One edit block, so the whole replacement is a single undo step.
    edit.beginEditBlock();
    int count = 0;
    QTextCursor found = document()->find(text, 0, f);
    while (!found.isNull()) {
        found.insertText(replacement, QTextCharFormat());
        ++count;
        // Each search continues after the inserted text, so a replacement that contains the
        // searched text ("a" to "aa") is never matched again and the loop ends.
        found = document()->find(text, found, f);
    }
    edit.endEditBlock();
    return count;
}

FindDialog* CodeEditor::ShowDialog(bool replace) {
    // A dialog of the other kind (find or replace) is closed and a new one is made.
    if (findDialog_ != nullptr && findDialog_->IsReplace() != replace) {
        findDialog_->close();
        findDialog_->deleteLater();
        findDialog_ = nullptr;
    }
    if (findDialog_ == nullptr) findDialog_ = new FindDialog(this, replace);
    const QString selected = textCursor().selectedText();
    // The selection is used only when it lies on one line; selectedText shows line breaks as
    // ParagraphSeparator. Otherwise the last search is used.
    findDialog_->SetFindText(!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator)
                                 ? selected
                                 : lastSearch_);
    findDialog_->show();
    findDialog_->raise();
    findDialog_->activateWindow();
    return findDialog_;
}

FindDialog* CodeEditor::ShowFindDialog() {
    return ShowDialog(false);
}

FindDialog* CodeEditor::ShowReplaceDialog() {
    return ShowDialog(true);
}

}  // namespace lumetra::gui
