// The desktop editor on a large file, under Qt's offscreen platform: the
// time from opening the file to its first screen painted in colour, a jump
// to the end (the line states of the whole file, then the last screen), and
// keystrokes in the middle re-coloured and painted (a plain character, and
// the opening of a block comment, whose re-colouring runs down the screen).
// Prints each figure in milliseconds (best and worst of REPEATS runs).
//
// With EDITOR_SHOT=path.png the first screen of the last run is saved there
// (line numbers on), to look at.
//
// Usage: editor_open [SCHEME [FILE [REPEATS]]]
//   defaults: data/cpp.sch, bench/data/sqlite3.c (bench/fetch-sqlite.sh), 3

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "gui/code_editor.h"
#include "gui/editor_highlighter.h"
#include "gui/editor_text.h"
#include "platform/paths.h"
#include "syntax/parser.h"

namespace {

using Clock = std::chrono::steady_clock;
using lumetra::gui::CodeEditor;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double CpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Paints the editor as the screen would (colouring what is shown first).
void Paint(CodeEditor& editor) {
    editor.viewport()->repaint();
    QApplication::processEvents();
}

bool ShownLinesColoured(const CodeEditor& editor) {
    const auto [first, last] = editor.VisibleBlocks();
    for (QTextBlock b = editor.document()->findBlockByNumber(first);
         b.isValid() && b.blockNumber() <= last; b = b.next())
        if (!editor.Highlighter().IsFormatted(b)) return false;
    return last >= first;
}

void Type(CodeEditor& editor, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&editor, &press);
    }
}

// Wall and CPU time of one measured step.
struct Timer {
    Clock::time_point wall = Clock::now();
    double cpu = CpuMs();
};

struct Series {
    std::vector<double> wall, cpu;
    void Add(const Timer& t) {
        wall.push_back(MsSince(t.wall));
        cpu.push_back(CpuMs() - t.cpu);
    }
};

struct Figures {
    Series open, end, key, comment, memo, read, decode, plain, docPlain, noLayout, bareEnd, idle,
        idleEnd;
};

// Best and worst wall time, and the CPU time of the best run: on a machine
// shared with other work the CPU time is the steadier figure.
void Report(const char* what, const Series& s, const char* goal) {
    std::vector<size_t> order(s.wall.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return s.wall[a] < s.wall[b]; });
    std::printf("%-46s wall best %8.1f ms  worst %8.1f ms  cpu %8.1f ms  %s\n", what,
                s.wall[order.front()], s.wall[order.back()], s.cpu[order.front()], goal);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const std::string scheme = argc > 1 ? argv[1] : "data/cpp.sch";
    const std::string file = argc > 2 ? argv[2] : "bench/data/sqlite3.c";
    const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    try {
        lumetra::syntax::TSyntaxParser parser;
        lumetra::syntax::LoadSchemeFile(parser, scheme);
        Figures f;
        int lines = 0;
        for (int r = 0; r < repeats; ++r) {
            CodeEditor editor;
            editor.SetSyntaxParser(&parser);
            editor.resize(1000, 700);
            editor.show();
            QApplication::processEvents();

            // Open: read, decode, fill the widget, paint the first screen.
            Timer t;
            editor.LoadFromFile(file);
            Paint(editor);
            f.open.Add(t);
            if (!ShownLinesColoured(editor)) std::fprintf(stderr, "first screen not coloured\n");
            if (const char* shot = std::getenv("EDITOR_SHOT"); shot && r == repeats - 1) {
                editor.SetLineNumbersVisible(true);
                editor.grab().save(QString::fromLocal8Bit(shot));
                editor.SetLineNumbersVisible(false);
            }
            lines = editor.document()->blockCount();

            // Jump to the end at once and paint the last screen.
            t = Timer();
            editor.moveCursor(QTextCursor::End);
            Paint(editor);
            f.end.Add(t);
            if (!ShownLinesColoured(editor)) std::fprintf(stderr, "last screen not coloured\n");

            // Opened again, this time with a pause (the idle parse of the line
            // states) before the jump.
            editor.LoadFromFile(file);
            Paint(editor);
            t = Timer();
            while (editor.Highlighter().KnownStates() < lines) QApplication::processEvents();
            f.idle.Add(t);
            t = Timer();
            editor.moveCursor(QTextCursor::End);
            Paint(editor);
            f.idleEnd.Add(t);

            // Into the middle (not timed), then keystrokes there.
            QTextCursor middle(editor.document()->findBlockByNumber(lines / 2));
            editor.setTextCursor(middle);
            editor.centerCursor();
            Paint(editor);
            for (int k = 0; k < 10; ++k) {
                t = Timer();
                Type(editor, QStringLiteral("x"));
                Paint(editor);
                f.key.Add(t);
            }
            t = Timer();
            Type(editor, QStringLiteral("/*"));
            Paint(editor);
            f.comment.Add(t);
            if (!ShownLinesColoured(editor))
                std::fprintf(stderr, "screen not coloured after edit\n");

            // What an export asks for after an edit: the model rebuilt.
            t = Timer();
            editor.Memo();
            f.memo.Add(t);
        }
        // What the widget itself costs: the decoded text into a bare
        // QPlainTextEdit, no colouring.
        for (int r = 0; r < repeats; ++r) {
            Timer t;
            const std::string bytes = lumetra::platform::ReadFileBytes(file);
            f.read.Add(t);
            t = Timer();
            const lumetra::gui::DecodedText decoded = lumetra::gui::DecodeBytes(bytes);
            f.decode.Add(t);
            QPlainTextEdit bare;
            bare.resize(1000, 700);
            bare.show();
            t = Timer();
            bare.setPlainText(decoded.text);
            bare.viewport()->repaint();
            f.plain.Add(t);
            t = Timer();
            bare.moveCursor(QTextCursor::End);
            bare.viewport()->repaint();
            f.bareEnd.Add(t);
            t = Timer();
            {
                QTextDocument alone;
                alone.setUndoRedoEnabled(false);
                alone.setPlainText(decoded.text);
                f.noLayout.Add(t);
            }
            QPlainTextEdit bare2;
            bare2.resize(1000, 700);
            bare2.show();
            t = Timer();
            bare2.document()->setUndoRedoEnabled(false);
            bare2.document()->setPlainText(decoded.text);
            bare2.document()->setUndoRedoEnabled(true);
            bare2.viewport()->repaint();
            f.docPlain.Add(t);
        }
        std::printf("editor on %s (%d lines), %d runs, window 1000x700, offscreen\n", file.c_str(),
                    lines, repeats);
        Report("open to first screen coloured", f.open, "(goal 1000 ms)");
        Report("jump to the end, last screen coloured", f.end, "(goal 200 ms)");
        Report("idle parse of every line state after opening", f.idle, "");
        Report("jump to the end after that, last screen", f.idleEnd, "(goal 200 ms)");
        Report("keystroke in the middle, re-coloured", f.key, "(goal 16 ms)");
        Report("\"/*\" typed in the middle, re-coloured", f.comment, "");
        Report("model brought up to date after an edit", f.memo, "");
        Report("of the opening: reading the file", f.read, "");
        Report("of the opening: bytes to text", f.decode, "");
        Report("QPlainTextEdit::setPlainText alone, painted", f.plain, "");
        Report("QPlainTextEdit alone: jump to the end, painted", f.bareEnd, "");
        Report("QTextDocument::setPlainText alone, painted", f.docPlain, "");
        Report("QTextDocument::setPlainText without a layout", f.noLayout, "");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "editor_open: %s\n", e.what());
        return 1;
    }
    return 0;
}
