/*
 * Tests CodeEditor through its public calls: byte-exact load, save and edit round trips, syntax
 * colouring checked against the exported memo model, tab layout and the gutter, and find and
 * replace. Every test uses the EditorTest fixture, which resets the shared editor options, loads
 * the C++ scheme into a parser the editor borrows, and shows the widget at a fixed size. The
 * colouring tests compare what each block's layout shows (ShownLook) with what the memo's stored
 * attributes and fonts say (ModelLook), one UTF-16 unit at a time, in ExpectWidgetMatchesModel.
 * Byte strings are compared through Printable so a failure prints every byte exactly.
 */
#include "gui/code_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <fstream>

#include "app/desktop/editor_options.h"
#include "gui/editor_highlighter.h"
#include "gui/editor_text.h"
#include "gui/find_dialog.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "support/temp_dir.h"
#include "syntax/parser.h"

namespace lumetra::gui {
namespace {

using lumetra::testing::TempDir;

// Binary mode keeps line ends as given on every platform; the temporary stream is destroyed, and
// so flushed and closed, at the end of this statement, before the caller reads the file.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Escapes each byte outside printable ASCII as \xHH so gtest failure messages show exact bytes;
// for example 'a', 0x0D, '\\' becomes a\x0D\x5C.
std::string Printable(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        // The backslash is escaped as well, so a literal backslash followed by "x0D" in the input
        // cannot print the same as an escaped byte.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            // The buffer of 8 fits the four characters of "\xHH" plus the terminating NUL.
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

// An editor on the C++ scheme, shown with a fixed size so that which lines
// are visible does not depend on the platform.
class EditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // ApplyEditorOptions changes settings that reach this editor without being handed to it,
        // so defaults are applied first in case an earlier test left others.
        app::ApplyEditorOptions(app::EditorOptions());
        syntax::LoadSchemeFile(parser_, LUMETRA_SOURCE_DIR "/data/cpp.sch");
        editor_.SetSyntaxParser(&parser_);
        // The counts of parsed lines below must not depend on when the event
        // loop runs; the idle parse has a test of its own.
        editor_.Highlighter().SetIdleStates(false);
        editor_.resize(600, 300);
        editor_.show();
    }
    // Restores the defaults so the style and word-wrap changes made by some tests do not carry
    // over into later ones.
    void TearDown() override { app::ApplyEditorOptions(app::EditorOptions()); }

    // Declared before editor_, so it is destroyed after it: the pointer handed to SetSyntaxParser
    // stays valid for the editor's whole life.
    syntax::TSyntaxParser parser_;
    CodeEditor editor_;
    // dir_ / name yields a path inside a temporary directory; tests reuse the names in.c and
    // out.c, overwriting them case by case.
    TempDir dir_;
};

// ---- bytes ---------------------------------------------------------------------

struct BytesCase {
    // Passed to SCOPED_TRACE so a failure names the case it came from.
    const char* name;
    std::string bytes;
};

const std::vector<BytesCase>& BytesCases() {
    // Built once on first call. The NUL case is given an explicit length of 14 because a string
    // built from a bare literal would stop at the embedded NUL.
    static const std::vector<BytesCase> cases = {
        {"empty", ""},
        {"no final line end", "int a;\nint b;"},
        {"LF", "a\nb\n"},
        {"CR LF", "a\r\nb\r\n"},
        {"lone CR", "a\rb\r"},
        {"mixed line ends", "a\r\nb\nc\rd\r\n"},
        {"empty lines at the end", "a\n\n\n"},
        {"only a line end", "\r\n"},
        {"Windows-1252 bytes", "caf\xE9 na\xEFve \x80 \x81\x8D\x8F\x90\x9D\n"},
        // Not first: FF FE at the start of a file is the UTF-16 mark.
        {"invalid UTF-8", " \xFF\xFE \xC0\x80 \xED\xA0\x80 \xE2\x82 \xF4\x90\x80\x80\n"},
        {"valid UTF-8", "\xE2\x82\xAC \xC3\xA9 \xF0\x9D\x84\x9E \xC2\xA0\n"},
        {"NUL and control characters", std::string("a\0b\x01\x1B[31m\x7F\t\f\v\n", 14)},
        {"separators the widget would take as structure",
         "a\xE2\x80\xA8"
         "b\xE2\x80\xA9"
         "c\xEF\xBF\xBC"
         "d\xEF\xB7\x90"
         "e\xEF\xB7\x91\n"},
        {"CR LF file with a bare LF", "a\r\nb\nc\r\n"},
    };
    return cases;
}

TEST_F(EditorTest, BytesSurviveLoadSaveAndEditsElsewhere) {
    for (const auto& c : BytesCases()) {
        SCOPED_TRACE(c.name);
        const std::string in = dir_ / "in.c";
        const std::string out = dir_ / "out.c";
        WriteBytes(in, c.bytes);
        // The same editor_ is reused for every case; each load replaces the text left by the
        // previous case.
        editor_.LoadFromFile(in);
        EXPECT_EQ(Printable(editor_.Bytes()), Printable(c.bytes));
        editor_.SaveToFile(out);
        EXPECT_EQ(Printable(platform::ReadFileBytes(out)), Printable(c.bytes));
        // After a save the document takes the name of the file written, not the one loaded.
        EXPECT_EQ(editor_.DocumentName(), out);

        // Typing before and after the text leaves the bytes between alone.
        editor_.moveCursor(QTextCursor::Start);
        QTest::keyClicks(&editor_, "X");
        editor_.moveCursor(QTextCursor::End);
        QTest::keyClicks(&editor_, "Y");
        // End lies after the final line end, so Y follows it: for "a\r\nb\r\n" the expected bytes
        // are "Xa\r\nb\r\nY", with every byte between X and Y untouched.
        EXPECT_EQ(Printable(editor_.Bytes()), Printable("X" + c.bytes + "Y"));
        // Two undos, one for Y and then one for X, must give back the loaded bytes exactly.
        editor_.undo();
        editor_.undo();
        EXPECT_EQ(Printable(editor_.Bytes()), Printable(c.bytes));

        // The same bytes given as a whole.
        CodeEditor fresh;
        fresh.SetBytes(c.bytes);
        EXPECT_EQ(Printable(fresh.Bytes()), Printable(c.bytes));
    }
}

TEST_F(EditorTest, AByteOrderMarkIsNoCharacterAndIsWrittenBack) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string file;
        std::string text;  // what the editor holds
        // The encoding plus a flag that is true in all three cases here.
        platform::SourceForm form;
        std::string typed;  // the file after "X" typed at the start
    } cases[] = {
        {"UTF-8",
         "\xEF\xBB\xBFint \xC3\xA9;\n",
         "int \xC3\xA9;\n",
         {platform::SourceEncoding::Utf8, true},
         "\xEF\xBB\xBFXint \xC3\xA9;\n"},
        // Line ends as they were, a character beyond the BMP, a lone surrogate.
        {"UTF-16LE",
         "\xFF\xFEi\0\r\0\n\0\xE9\0=\xD8\0\xDE\0\xDC\n\0"s,
         "i\r\n\xC3\xA9\xF0\x9F\x98\x80\xED\xB0\x80\n",
         {platform::SourceEncoding::Utf16LE, true},
         "\xFF\xFEX\0i\0\r\0\n\0\xE9\0=\xD8\0\xDE\0\xDC\n\0"s},
        {"UTF-16BE",
         "\xFE\xFF\0i\0\n\x20\xAC"s,
         "i\n\xE2\x82\xAC",
         {platform::SourceEncoding::Utf16BE, true},
         "\xFE\xFF\0X\0i\0\n\x20\xAC"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = dir_ / "in.c";
        const std::string out = dir_ / "out.c";
        WriteBytes(in, c.file);
        editor_.LoadFromFile(in);
        // Bytes() returns the held text without the mark; for the UTF-16 cases this differs from
        // the file's bytes.
        EXPECT_EQ(Printable(editor_.Bytes()), Printable(c.text));
        EXPECT_EQ(editor_.SourceForm(), c.form);
        // The memo's first line begins at 'i', so the mark is no character in the model either.
        EXPECT_EQ(editor_.Memo().StoredLine(0).substr(0, 1), "i");
        editor_.SaveToFile(out);
        // Saving without an edit writes the file back as it was: mark, encoding and line ends.
        EXPECT_EQ(Printable(platform::ReadFileBytes(out)), Printable(c.file));
        editor_.moveCursor(QTextCursor::Start);
        QTest::keyClicks(&editor_, "X");
        editor_.SaveToFile(out);
        // After typing X, the file still starts with the mark, followed by X in the file's own
        // encoding.
        EXPECT_EQ(Printable(platform::ReadFileBytes(out)), Printable(c.typed));
        EXPECT_EQ(editor_.Memo().StoredLine(0).substr(0, 2), "Xi");
    }
}

TEST_F(EditorTest, InvalidBytesShowAsWindows1252AndTypedTextIsUtf8) {
    editor_.SetBytes("caf\xE9");
    // The byte that is not valid UTF-8 is shown as its Windows-1252 character.
    EXPECT_EQ(editor_.toPlainText(), QString::fromUtf8("caf\xC3\xA9"));
    editor_.moveCursor(QTextCursor::End);
    // The same character typed next to the byte is text, written as UTF-8.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier,
                    QString::fromUtf8("\xC3\xA9"));
    QApplication::sendEvent(&editor_, &press);
    // The loaded byte stays as it was and the typed character is appended in UTF-8, so two
    // characters that look alike are written as different bytes.
    EXPECT_EQ(Printable(editor_.Bytes()), Printable("caf\xE9\xC3\xA9"));

    // Typed over a selection that ends after a byte character: text too.
    editor_.SetBytes("caf\xE9 x");
    QTextCursor c(editor_.document());
    // Selects units 0 to 4: "caf" and the byte-backed character, stopping right after it.
    c.setPosition(4, QTextCursor::KeepAnchor);
    editor_.setTextCursor(c);
    QKeyEvent over(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("\xC3\xA9"));
    QApplication::sendEvent(&editor_, &over);
    // The whole selection, byte included, is replaced by the typed text.
    EXPECT_EQ(Printable(editor_.Bytes()), Printable("\xC3\xA9 x"));
    // Undo brings back the original byte, not a UTF-8 form of it.
    editor_.undo();
    EXPECT_EQ(Printable(editor_.Bytes()), Printable("caf\xE9 x"));
    // Pasted likewise.
    editor_.selectAll();
    // selectAll then a fresh 0..4 selection, so the paste below replaces the same range the typed
    // key did.
    c = editor_.textCursor();
    c.setPosition(0);
    c.setPosition(4, QTextCursor::KeepAnchor);
    editor_.setTextCursor(c);
    QApplication::clipboard()->setText(QString::fromUtf8("\xC3\xA9"));
    // Pasted text is handled like typed text and stored as UTF-8.
    editor_.paste();
    EXPECT_EQ(Printable(editor_.Bytes()), Printable("\xC3\xA9 x"));
}

TEST_F(EditorTest, SetBytesIsOneUndoStepAndKeepsLineEndsThroughUndo) {
    editor_.SetBytes("a\nb\n");
    // The second text has CR LF line ends and a byte that is not valid UTF-8.
    editor_.SetBytes("c\r\nd\xFF\r\n");
    EXPECT_EQ(Printable(editor_.Bytes()), Printable("c\r\nd\xFF\r\n"));
    // One undo reverses the whole SetBytes and restores the earlier LF line ends, so line ends are
    // kept per undo state.
    editor_.undo();
    EXPECT_EQ(Printable(editor_.Bytes()), Printable("a\nb\n"));
    editor_.redo();
    EXPECT_EQ(Printable(editor_.Bytes()), Printable("c\r\nd\xFF\r\n"));
    // A new line typed in a CR LF text ends with CR LF.
    editor_.moveCursor(QTextCursor::Start);
    // Return at the start of a CR LF text inserts CR LF, not a bare LF.
    QTest::keyClick(&editor_, Qt::Key_Return);
    EXPECT_EQ(Printable(editor_.Bytes()), Printable("\r\nc\r\nd\xFF\r\n"));
    // Shift+Return too: no line separator inside a line.
    QTest::keyClick(&editor_, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(Printable(editor_.Bytes()), Printable("\r\n\r\nc\r\nd\xFF\r\n"));
}

TEST_F(EditorTest, LoadingAFileThatCannotBeReadChangesNothing) {
    editor_.SetBytes("keep\n");
    // The failed load throws Error and leaves text and name as they were.
    EXPECT_THROW(editor_.LoadFromFile(dir_ / "missing.c"), Error);
    EXPECT_EQ(editor_.Bytes(), "keep\n");
    // The name stays empty: SetBytes names no file, and the failed load records no path.
    EXPECT_EQ(editor_.DocumentName(), "");
    // Saving into a folder that does not exist throws as well.
    EXPECT_THROW(editor_.SaveToFile(dir_ / "no/such/folder/x.c"), Error);
}

TEST_F(EditorTest, MemoFollowsTheWidgetAndItsDocumentName) {
    const std::string in = dir_ / "in.c";
    WriteBytes(in, "int a;\r\nint b;\r\n");
    editor_.LoadFromFile(in);
    // The memo takes the document name from the file just loaded.
    EXPECT_EQ(editor_.Memo().DocumentName(), in);
    EXPECT_EQ(editor_.Memo().LineCount(), 2);
    // Asked again without a change, the model is not rebuilt.
    const char* const text = editor_.Memo().StoredLine(0).data();
    EXPECT_EQ(editor_.Memo().StoredLine(0).data(), text);
    editor_.moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor_, "x");
    // Typing after the final CR LF starts a third line holding "x".
    EXPECT_EQ(editor_.Memo().LineCount(), 3);
    EXPECT_EQ(editor_.Memo().StoredLine(2), "x");
    const std::string out = dir_ / "out.c";
    editor_.SaveToFile(out);
    // After a save the memo's name follows the new path while its lines are unchanged.
    EXPECT_EQ(editor_.Memo().DocumentName(), out);
    EXPECT_EQ(editor_.Memo().StoredLine(2), "x");
}

// ---- colouring -----------------------------------------------------------------

// The look the widget shows at a character: the range of the block's
// layout that covers it, or the editor's plain text.
struct Look {
    // Starts as the palette text colour with no bold, italic or underline when no format range
    // covers the unit.
    QColor color;
    bool bold = false, italic = false, underline = false;
    // Defaulted comparison so ExpectWidgetMatchesModel can compare a shown look with a model look
    // field by field.
    friend bool operator==(const Look&, const Look&) = default;
};

// Walks every format range of the block layout; each range covering unit, a UTF-16 position in the
// block, overwrites the look, so a later range wins. The colour changes only if the range sets a
// foreground; bold means a weight of exactly Bold.
Look ShownLook(const CodeEditor& editor, const QTextBlock& block, int unit) {
    Look look{editor.palette().color(QPalette::Text)};
    for (const auto& r : block.layout()->formats()) {
        if (unit < r.start || unit >= r.start + r.length) continue;
        if (r.format.hasProperty(QTextFormat::ForegroundBrush))
            look.color = r.format.foreground().color();
        look.bold = r.format.fontWeight() == QFont::Bold;
        look.italic = r.format.fontItalic();
        look.underline = r.format.fontUnderline();
    }
    return look;
}

// Builds the look the model gives attribute attr: the font's colour converted by ToQColor and its
// bold, italic and underline bits.
Look ModelLook(exporting::TDCMemo& memo, int attr) {
    const platform::FontDesc& f = memo.AttrFont(attr);
    using platform::FontStyle;
    return {ToQColor(f.Color), f.Style.Has(FontStyle::Bold), f.Style.Has(FontStyle::Italic),
            f.Style.Has(FontStyle::Underline)};
}

// Every character of blocks [first, last] looks as the model's attributes say.
void ExpectWidgetMatchesModel(CodeEditor& editor, int first, int last) {
    // The loop stops at last, at the end of the document, or past the memo's line count; a text
    // ending in a line end has one more block than the memo has lines.
    exporting::TDCMemo& memo = editor.Memo();
    std::string bytes;
    std::vector<int> charByte;
    for (QTextBlock b = editor.document()->findBlockByNumber(first);
         b.isValid() && b.blockNumber() <= last && b.blockNumber() < memo.LineCount();
         b = b.next()) {
        // An ASSERT in a void helper ends only this helper; the calling test goes on.
        ASSERT_TRUE(editor.Highlighter().IsFormatted(b)) << "line " << b.blockNumber();
        const std::string_view attrs = memo.StoredAttributes(b.blockNumber());
        // Fills bytes with the block's bytes and charByte with, for each UTF-16 unit, the byte
        // offset where that character starts.
        BlockBytes(b, true, bytes, &charByte);
        // The block's bytes must equal the memo's line, or the attribute offsets below would not
        // line up.
        ASSERT_EQ(bytes, memo.StoredLine(b.blockNumber()));
        // QTextBlock::length counts the block separator, so the last unit is left out.
        for (int u = 0; u < b.length() - 1; ++u) {
            // The cast to uint8 keeps attribute bytes above 127 from turning negative. For a line
            // "\xE9x" given as UTF-8 the second unit maps to byte offset 2.
            const int attr = static_cast<std::uint8_t>(
                attrs[static_cast<size_t>(charByte[static_cast<size_t>(u)])]);
            EXPECT_TRUE(ShownLook(editor, b, u) == ModelLook(memo, attr))
                << "line " << b.blockNumber() << " column " << u << " attribute " << attr;
        }
    }
}

const char* const kSample =
    "#include <stdio.h>\n"
    "/* a comment\n"
    "   over two lines */\n"
    "int main(void) {\n"
    "    const char* s = \"text\"; // note\n"
    "    return 0x1F + 2.5;\n"
    "}\n";

TEST_F(EditorTest, ColoursAreTheModelsAttributes) {
    editor_.SetBytes(kSample);
    editor_.ColourVisibleLines();
    ExpectWidgetMatchesModel(editor_, 0, 6);
    // And they are colours: a keyword, a comment and a string differ.
    const QTextBlock intLine = editor_.document()->findBlockByNumber(3);
    const QTextBlock commentLine = editor_.document()->findBlockByNumber(2);
    const QTextBlock stringLine = editor_.document()->findBlockByNumber(4);
    const Look keyword = ShownLook(editor_, intLine, 0);
    const Look comment = ShownLook(editor_, commentLine, 5);
    const Look string = ShownLook(editor_, stringLine, 21);
    EXPECT_TRUE(keyword.bold);
    EXPECT_TRUE(comment.italic);
    EXPECT_NE(keyword.color, comment.color);
    EXPECT_NE(string.color, comment.color);
    EXPECT_NE(string.color, editor_.palette().color(QPalette::Text));
}

// Declared ahead of the tests that use it; defined further down.
std::string ManyLines(int count);

TEST_F(EditorTest, StatesBelowTheScreenAreComputedWhenIdle) {
    editor_.SetBytes(ManyLines(20000));
    // Idle states were turned off in SetUp; this test turns them on to check the background pass.
    editor_.Highlighter().SetIdleStates(true);
    editor_.ColourVisibleLines();
    const int blocks = editor_.document()->blockCount();
    // Idle steps until every state is known (a bounded number of them).
    for (int step = 0; step < 1000 && editor_.Highlighter().KnownStates() < blocks; ++step)
        QApplication::processEvents();
    EXPECT_EQ(editor_.Highlighter().KnownStates(), blocks);
    // Only the shown lines have formats.
    EXPECT_FALSE(editor_.Highlighter().IsFormatted(editor_.document()->findBlockByNumber(10000)));
    editor_.Highlighter().ResetParsedBlocks();
    editor_.moveCursor(QTextCursor::End);
    editor_.ColourVisibleLines();
    const auto [first, last] = editor_.VisibleBlocks();
    // With all states known, jumping to the end parses no more than the shown lines, and none
    // above them.
    EXPECT_LE(editor_.Highlighter().ParsedBlocks(), last - first + 1);
}

TEST_F(EditorTest, NewTextStylesRecolourTheEditor) {
    editor_.SetBytes(kSample);
    editor_.ColourVisibleLines();
    const QTextBlock commentLine = editor_.document()->findBlockByNumber(2);
    // The default style shows comments in gray.
    EXPECT_EQ(ShownLook(editor_, commentLine, 5).color, ToQColor(platform::clGray));
    app::EditorOptions o;
    o.FindStyle("Comment")->Font.Color = platform::clRed;
    // Assigning Underline alone replaces the style, so italic is cleared too.
    o.FindStyle("Comment")->Font.Style = platform::FontStyle::Underline;
    app::ApplyEditorOptions(o);
    editor_.ColourVisibleLines();
    const Look look = ShownLook(editor_, commentLine, 5);
    EXPECT_EQ(look.color, ToQColor(platform::clRed));
    EXPECT_TRUE(look.underline);
    EXPECT_FALSE(look.italic);
    ExpectWidgetMatchesModel(editor_, 0, 6);
}

TEST_F(EditorTest, BlockStatesMapOntoTheDocumentsInt) {
    // The values cover the sign boundary of int: 0x7FFFFFFF is the largest positive int and
    // 0x80000000 the first that would be negative as an int, so the mapping must survive it both
    // ways.
    for (std::uint32_t s : {0u, 1u, 0x100u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0x01C30401u})
        EXPECT_EQ(EditorHighlighter::FromBlockState(EditorHighlighter::ToBlockState(s)), s);
    EXPECT_EQ(EditorHighlighter::ToBlockState(0), 0);
}

// Each line reads "int valueN = N;" ending in LF, so ManyLines(2) is "int value0 = 0;\nint value1
// = 1;\n"; count lines give count + 1 blocks, including the empty last one.
std::string ManyLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "int value" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    return text;
}

TEST_F(EditorTest, AnEditThatOpensACommentRecoloursTheLinesBelow) {
    editor_.SetBytes(ManyLines(300));
    editor_.ColourVisibleLines();
    const auto [first, last] = editor_.VisibleBlocks();
    ASSERT_EQ(first, 0);
    ASSERT_GT(last, 6);

    // Typing on a line that changes no state parses that line alone.
    editor_.Highlighter().ResetParsedBlocks();
    QTextCursor c(editor_.document()->findBlockByNumber(3));
    editor_.setTextCursor(c);
    QTest::keyClicks(&editor_, "x");
    // Typing at the start of block 3 leaves its end state as it was, so only that block is parsed
    // again.
    EXPECT_EQ(editor_.Highlighter().ParsedBlocks(), 1);
    ExpectWidgetMatchesModel(editor_, first, last);

    // Opening a block comment colours every shown line below as comment.
    c = QTextCursor(editor_.document()->findBlockByNumber(2));
    editor_.setTextCursor(c);
    QTest::keyClicks(&editor_, "/*");
    EXPECT_GT(editor_.Highlighter().ParsedBlocks(), last - 2);
    for (int i = 3; i <= last; ++i)
        EXPECT_TRUE(ShownLook(editor_, editor_.document()->findBlockByNumber(i), 0).italic) << i;
    ExpectWidgetMatchesModel(editor_, first, last);

    // Closing it again re-colours the lines that were comment, no more.
    editor_.Highlighter().ResetParsedBlocks();
    QTest::keyClicks(&editor_, "*/");
    // A loose bound that lets each shown line be parsed up to twice.
    EXPECT_LE(editor_.Highlighter().ParsedBlocks(), 2 * (last + 2));
    for (int i = 3; i <= last; ++i)
        EXPECT_FALSE(ShownLook(editor_, editor_.document()->findBlockByNumber(i), 0).italic) << i;
    ExpectWidgetMatchesModel(editor_, first, last);
}

TEST_F(EditorTest, AnEditStopsAtTheFirstLineThatEndsAsBefore) {
    editor_.SetBytes(ManyLines(300));
    // Every state known: the end of the text was shown once.
    editor_.moveCursor(QTextCursor::End);
    editor_.ColourVisibleLines();
    editor_.moveCursor(QTextCursor::Start);
    editor_.ColourVisibleLines();
    // 300 lines give 301 blocks, counting the empty one after the final line end.
    ASSERT_EQ(editor_.Highlighter().KnownStates(), 301);

    // "*/" outside a comment changes no state.
    editor_.setTextCursor(QTextCursor(editor_.document()->findBlockByNumber(5)));
    editor_.Highlighter().ResetParsedBlocks();
    QTest::keyClicks(&editor_, "*/");
    EXPECT_LE(editor_.Highlighter().ParsedBlocks(), 2);

    // A comment opened on line 2 ends on line 5: lines 2 to 5 and no others.
    editor_.setTextCursor(QTextCursor(editor_.document()->findBlockByNumber(2)));
    editor_.Highlighter().ResetParsedBlocks();
    QTest::keyClicks(&editor_, "/*");
    EXPECT_LE(editor_.Highlighter().ParsedBlocks(), 2 * 4);
    // States below the edit are kept, not thrown away.
    EXPECT_EQ(editor_.Highlighter().KnownStates(), 301);
    EXPECT_TRUE(ShownLook(editor_, editor_.document()->findBlockByNumber(4), 0).italic);
    EXPECT_FALSE(ShownLook(editor_, editor_.document()->findBlockByNumber(6), 0).italic);
    const auto [first, last] = editor_.VisibleBlocks();
    ExpectWidgetMatchesModel(editor_, first, last);
    // The states below are those a colouring from scratch gives.
    exporting::TDCMemo& memo = editor_.Memo();
    QTextBlock b = editor_.document()->begin();
    std::uint32_t state = 0;
    std::string attrs;
    for (int i = 0; i < memo.LineCount(); ++i, b = b.next()) {
        const std::string_view line = memo.StoredLine(i);
        attrs.assign(line.size(), '\0');
        // An empty line carries the state through without a call to the parser.
        state = line.empty() ? state : parser_.ParseLine(line, state, attrs);
        ASSERT_EQ(EditorHighlighter::EndState(b), state) << "line " << i;
    }
}

TEST_F(EditorTest, ColouringIsLazy) {
    editor_.SetBytes(ManyLines(20000));
    editor_.ColourVisibleLines();
    const auto [first, last] = editor_.VisibleBlocks();
    // Only the states up to the last shown block are known.
    EXPECT_EQ(editor_.Highlighter().KnownStates(), last + 1);
    EXPECT_FALSE(editor_.Highlighter().IsFormatted(editor_.document()->findBlockByNumber(10000)));

    editor_.moveCursor(QTextCursor::End);
    editor_.ColourVisibleLines();
    const auto [endFirst, endLast] = editor_.VisibleBlocks();
    EXPECT_EQ(endLast, editor_.document()->blockCount() - 1);
    // Showing the end needs every state above it, so all become known, yet block 10000 is still
    // not formatted.
    EXPECT_EQ(editor_.Highlighter().KnownStates(), editor_.document()->blockCount());
    EXPECT_FALSE(editor_.Highlighter().IsFormatted(editor_.document()->findBlockByNumber(10000)));
    ExpectWidgetMatchesModel(editor_, endFirst, endLast);
}

// Right after loading, the lines above the screen are parsed from the
// model's bytes; the result is the same as from the widget's.
TEST_F(EditorTest, AFileJustLoadedColoursLikeTheModel) {
    const std::string path = dir_ / "big.c";
    // The first line opens a comment that the line after the 3000 generated ones closes; the last
    // line opens another. The generated lines end in LF, the others in CR LF.
    WriteBytes(path, "/* open\r\n" + ManyLines(3000) + "*/ int \xE9;\r\nint y; /* x\r\n");
    editor_.LoadFromFile(path);
    editor_.moveCursor(QTextCursor::End);
    editor_.ColourVisibleLines();
    const auto [first, last] = editor_.VisibleBlocks();
    EXPECT_EQ(last, editor_.document()->blockCount() - 1);
    // last is the empty block, last - 1 is the line opening a comment, last - 2 has "int" at unit
    // 3 after the comment closes, and last - 3 is still inside the comment.
    EXPECT_FALSE(ShownLook(editor_, editor_.document()->findBlockByNumber(last - 2), 3).italic);
    EXPECT_TRUE(ShownLook(editor_, editor_.document()->findBlockByNumber(last - 3), 0).italic);
    ExpectWidgetMatchesModel(editor_, first, last);
}

TEST_F(EditorTest, ANewSchemeOrNoParserColoursAgain) {
    editor_.SetBytes(kSample);
    editor_.ColourVisibleLines();
    editor_.SetSyntaxParser(nullptr);
    // Without a parser, colouring clears every block's formats.
    editor_.ColourVisibleLines();
    for (QTextBlock b = editor_.document()->begin(); b.isValid(); b = b.next())
        EXPECT_TRUE(b.layout()->formats().isEmpty()) << b.blockNumber();
    editor_.SetSyntaxParser(&parser_);
    editor_.ColourVisibleLines();
    ExpectWidgetMatchesModel(editor_, 0, 6);
}

// ---- tabs, gutter, view --------------------------------------------------------

TEST_F(EditorTest, TabsStandWhereTheDisplayFormPutsThem) {
    // Tabs at the line start, after 8 and after 9 characters, two in a row, and mixed with text,
    // so the display form's tab stops are checked in each position.
    editor_.SetBytes("\tx\nabcdefgh\tx\nabcdefghi\tx\n\t\tx\nab\tcd\t\tx\n");
    editor_.ColourVisibleLines();
    // The width of one space counts as one column of the display line.
    const qreal column = QFontMetricsF(editor_.font()).horizontalAdvance(QLatin1Char(' '));
    exporting::TDCMemo& memo = editor_.Memo();
    for (int i = 0; i < memo.LineCount(); ++i) {
        const std::string display = memo.DisplayLine(i);
        const int expected = static_cast<int>(display.find('x'));
        const QTextBlock b = editor_.document()->findBlockByNumber(i);
        QTextCursor at(b);
        at.setPosition(b.position() + b.text().indexOf(QLatin1Char('x')));
        QTextCursor start(b);
        // Pixel offset of x from the start of its block.
        const qreal x = editor_.cursorRect(at).left() - editor_.cursorRect(start).left();
        EXPECT_NEAR(x, expected * column, 1.0) << "line " << i << " '" << display << "'";
    }
    // With 8 characters before the tab x is at column 9, and with 9 characters at 17.
    EXPECT_EQ(memo.DisplayLine(1).find('x'), 9u);
    EXPECT_EQ(memo.DisplayLine(2).find('x'), 17u);
}

TEST_F(EditorTest, GutterAndLineNumbersFollowTheSwitches) {
    editor_.SetBytes(ManyLines(150));
    // By default the gutter is 32 pixels wide and shown, without line numbers.
    EXPECT_EQ(editor_.GutterWidth(), 32);
    EXPECT_TRUE(editor_.Gutter()->isVisible());
    EXPECT_FALSE(editor_.LineNumbersVisible());
    editor_.SetLineNumbersVisible(true);
    EXPECT_GE(editor_.GutterWidth(), 32);
    // Numbers are drawn: the gutter holds pixels of the number colour.
    const QImage image = editor_.Gutter()->grab().toImage();
    const QColor background = editor_.palette().color(QPalette::Window);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) inked += image.pixelColor(x, y) != background;
    EXPECT_GT(inked, 50);
    editor_.SetGutterVisible(false);
    // A hidden gutter takes no width.
    EXPECT_EQ(editor_.GutterWidth(), 0);
    EXPECT_FALSE(editor_.Gutter()->isVisible());
}

TEST_F(EditorTest, ReadOnlyRefusesEdits) {
    editor_.SetBytes("abc abc\n");
    editor_.setReadOnly(true);
    editor_.moveCursor(QTextCursor::Start);
    QTest::keyClicks(&editor_, "zz");
    // Replacing is refused in read-only mode: no replacements and false.
    EXPECT_EQ(editor_.ReplaceAll("abc", "x"), 0);
    EXPECT_FALSE(editor_.Replace("abc", "x"));
    EXPECT_EQ(editor_.Bytes(), "abc abc\n");
    // Finding still works.
    EXPECT_TRUE(editor_.FindText("abc"));
}

TEST_F(EditorTest, UndoRedoAndClipboard) {
    editor_.SetBytes("one\n");
    editor_.moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor_, "two");
    editor_.undo();
    EXPECT_EQ(editor_.Bytes(), "one\n");
    editor_.redo();
    // "two" was typed after the final LF, so it forms a second line with no line end.
    EXPECT_EQ(editor_.Bytes(), "one\ntwo");
    editor_.selectAll();
    editor_.copy();
    CodeEditor other;
    // The other editor pastes from the system clipboard that copy filled.
    other.paste();
    EXPECT_EQ(other.Bytes(), "one\ntwo");
    // The whole text is still selected, so cut leaves nothing.
    editor_.cut();
    EXPECT_EQ(editor_.Bytes(), "");
}

TEST_F(EditorTest, WordWrapFollowsTheOptions) {
    EXPECT_TRUE(editor_.WordWrap());
    app::EditorOptions o;
    o.WordWrap = false;
    // The options change the word wrap of an editor already built; SetWordWrap can still override
    // it.
    app::ApplyEditorOptions(o);
    EXPECT_FALSE(editor_.WordWrap());
    editor_.SetWordWrap(true);
    EXPECT_TRUE(editor_.WordWrap());
}

// ---- find and replace ----------------------------------------------------------

TEST_F(EditorTest, FindText) {
    // Alpha starts at 0, alpha at 6, alphabet at 12 and ALPHA at 21, after the line end at 20.
    editor_.SetBytes("Alpha alpha alphabet\nALPHA\n");
    editor_.moveCursor(QTextCursor::Start);
    struct Step {
        CodeEditor::FindFlags flags;
        int start;  // of the selection found, -1 for none
    };
    const Step steps[] = {
        {{}, 0},  // case ignored
        {{}, 6},
        {{}, 12},                     // inside alphabet
        {CodeEditor::WholeWord, 21},  // ALPHA on line 2
        {CodeEditor::WholeWord, 0},   // wraps around
        {CodeEditor::MatchCase, 6},
        {CodeEditor::MatchCase | CodeEditor::Backward, 12},  // wraps around to the end
        {CodeEditor::Backward | CodeEditor::NoWrapAround, 6},
        {CodeEditor::MatchCase | CodeEditor::Backward | CodeEditor::NoWrapAround, -1},
    };
    // Each search starts from the selection the last one left, so the steps must run in order; the
    // backward steps start from the selection's start.
    for (const auto& s : steps) {
        const bool found = editor_.FindText("alpha", s.flags);
        EXPECT_EQ(found, s.start >= 0);
        if (found) {
            EXPECT_EQ(editor_.textCursor().selectionStart(), s.start);
        }
    }
    EXPECT_FALSE(editor_.FindText("missing"));
    // After a failed search FindNext repeats it with the same text and fails too.
    EXPECT_TRUE(editor_.FindNext() == false);
    EXPECT_TRUE(editor_.FindText("ALPHA", CodeEditor::MatchCase));
    EXPECT_TRUE(editor_.FindNext());
    // FindNext keeps MatchCase; ALPHA at 21 is the only exact match, so the search wraps back to
    // it.
    EXPECT_EQ(editor_.textCursor().selectionStart(), 21);
}

TEST_F(EditorTest, ReplaceAllIsOneUndoStep) {
    editor_.SetBytes("cat Cat cat\xE9 catalog\n");
    // cat before the byte-backed character is not a whole word and Cat differs in case, so only
    // the first cat is replaced.
    EXPECT_EQ(editor_.ReplaceAll("cat", "dog", CodeEditor::MatchCase | CodeEditor::WholeWord), 1);
    EXPECT_EQ(Printable(editor_.Bytes()), Printable("dog Cat cat\xE9 catalog\n"));
    // Without flags Cat, cat before the byte and cat in catalog match; the replacement's UTF-8
    // bytes go in as text while the byte after it stays.
    EXPECT_EQ(editor_.ReplaceAll("cat", "\xC3\xA9"), 3);
    EXPECT_EQ(Printable(editor_.Bytes()), Printable("dog \xC3\xA9 \xC3\xA9\xE9 \xC3\xA9"
                                                    "alog\n"));
    // One undo reverses the whole second ReplaceAll, back to the state the first one left.
    editor_.undo();
    EXPECT_EQ(Printable(editor_.Bytes()), Printable("dog Cat cat\xE9 catalog\n"));
}

TEST_F(EditorTest, ReplaceReplacesTheMatchSelectedThenFindsTheNext) {
    editor_.SetBytes("a-b-a\n");
    editor_.moveCursor(QTextCursor::Start);
    // With no match selected, Replace only selects the first match and returns false.
    EXPECT_FALSE(editor_.Replace("a", "x"));  // nothing selected yet: finds the first
    EXPECT_EQ(editor_.textCursor().selectedText(), "a");
    EXPECT_TRUE(editor_.Replace("a", "x"));
    EXPECT_EQ(editor_.Bytes(), "x-b-a\n");
    // After replacing, the next match is selected: the a at 4 in "x-b-a".
    EXPECT_EQ(editor_.textCursor().selectionStart(), 4);
}

TEST_F(EditorTest, DialogsDriveFindAndReplace) {
    editor_.SetBytes("one two one\n");
    FindDialog* find = editor_.ShowFindDialog();
    // The dialog's children are found by object name, so the names in these calls are what the
    // dialogs must use.
    EXPECT_EQ(find->objectName(), "FindDialog");
    find->findChild<QLineEdit*>("FindText")->setText("two");
    find->findChild<QPushButton*>("FindNextButton")->click();
    EXPECT_EQ(editor_.textCursor().selectedText(), "two");
    find->findChild<QLineEdit*>("FindText")->setText("three");
    find->findChild<QPushButton*>("FindNextButton")->click();
    // A failed search reports its status in the dialog rather than moving the selection.
    EXPECT_EQ(find->Status(), "Search string 'three' not found");

    FindDialog* replace = editor_.ShowReplaceDialog();
    EXPECT_EQ(replace->objectName(), "ReplaceDialog");
    replace->findChild<QLineEdit*>("FindText")->setText("one");
    replace->findChild<QLineEdit*>("ReplaceText")->setText("1");
    replace->findChild<QPushButton*>("ReplaceAllButton")->click();
    EXPECT_EQ(editor_.Bytes(), "1 two 1\n");
    // Replace All reports how many it replaced.
    EXPECT_EQ(replace->Status(), "2 occurrence(s) replaced");
    replace->findChild<QPushButton*>("CloseButton")->click();
    EXPECT_FALSE(replace->isVisible());
}

}  // namespace
}  // namespace lumetra::gui
