// The desktop editor on a large file, under Qt's offscreen platform: the
// time from opening the file to its first screen painted in colour, a jump
// to the end (the line states of the whole file, then the last screen), and
// keystrokes in the middle re-coloured and painted (a plain character, and
// the opening of a block comment, whose re-colouring runs down the screen).
// Prints each figure in milliseconds (best and worst of REPEATS runs).
//
// Usage: editor_open [SCHEME [FILE [REPEATS]]]
//   defaults: data/cpp.sch, bench/data/sqlite3.c (bench/fetch-sqlite.sh), 3

#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "gui/code_editor.h"
#include "gui/editor_highlighter.h"
#include "syntax/parser.h"

namespace {

using Clock = std::chrono::steady_clock;
using lumetra::gui::CodeEditor;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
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

struct Figures {
    std::vector<double> open, end, key, comment, memo;
};

void Report(const char* what, std::vector<double> v, const char* goal) {
    std::sort(v.begin(), v.end());
    std::printf("%-44s best %8.1f ms  worst %8.1f ms  %s\n", what, v.front(), v.back(), goal);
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
            auto t = Clock::now();
            editor.LoadFromFile(file);
            Paint(editor);
            f.open.push_back(MsSince(t));
            if (!ShownLinesColoured(editor)) std::fprintf(stderr, "first screen not coloured\n");
            lines = editor.document()->blockCount();

            // Jump to the end and paint the last screen.
            t = Clock::now();
            editor.moveCursor(QTextCursor::End);
            Paint(editor);
            f.end.push_back(MsSince(t));
            if (!ShownLinesColoured(editor)) std::fprintf(stderr, "last screen not coloured\n");

            // Into the middle (not timed), then keystrokes there.
            QTextCursor middle(editor.document()->findBlockByNumber(lines / 2));
            editor.setTextCursor(middle);
            editor.centerCursor();
            Paint(editor);
            for (int k = 0; k < 10; ++k) {
                t = Clock::now();
                Type(editor, QStringLiteral("x"));
                Paint(editor);
                f.key.push_back(MsSince(t));
            }
            t = Clock::now();
            Type(editor, QStringLiteral("/*"));
            Paint(editor);
            f.comment.push_back(MsSince(t));
            if (!ShownLinesColoured(editor)) std::fprintf(stderr, "screen not coloured after edit\n");

            // What an export asks for after an edit: the model rebuilt.
            t = Clock::now();
            editor.Memo();
            f.memo.push_back(MsSince(t));
        }
        std::printf("editor on %s (%d lines), %d runs, window 1000x700, offscreen\n",
                    file.c_str(), lines, repeats);
        Report("open to first screen coloured", f.open, "(goal 1000 ms)");
        Report("jump to the end, last screen coloured", f.end, "(goal 200 ms)");
        Report("keystroke in the middle, re-coloured", f.key, "(goal 16 ms)");
        Report("\"/*\" typed in the middle, re-coloured", f.comment, "");
        Report("model brought up to date after an edit", f.memo, "");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "editor_open: %s\n", e.what());
        return 1;
    }
    return 0;
}
