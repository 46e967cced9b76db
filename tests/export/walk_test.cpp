// The export walk: which elements open and close around which runs.

#include <gtest/gtest.h>

#include <fstream>

#include "export/html_exporter.h"
#include "export_fixture.h"
#include "platform/error.h"
#include "support/temp_dir.h"

namespace lumetra::exporting {
namespace {

using testing::CppMemo;
using testing::RecordingExporter;
using V = std::vector<std::string>;

// BeginExport, page colour and the editor font's elements of a coloured walk.
V Opening(const std::string& title = "") {
    // The first five calls of every coloured walk; the title follows "BeginExport ".
    return {"BeginExport " + title, "Page FF000005", "<name Courier New", "<size 10",
            "<colour 00000000"};
}
// The opening elements close in reverse order, then the body and the export end.
const V kClosing = {">colour", ">size", ">name", "EndBody", "EndExport"};

V Concat(std::initializer_list<V> parts) {
    V all;
    for (const V& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A raw walk hands over stored lines with their tabs, and a display walk hands over the expanded
// blanks.
V Walk(TDCMemo& memo, bool raw = false) {
    RecordingExporter e(raw);
    memo.ExportWalk(e);
    return e.calls;
}

// Each run reopens the editor font's name and size around its colour.
const V kBlackRun = {"<name Courier New", "<size 10", "<colour 00000000"};
const V kCloseRun = {">colour", ">size", ">name"};

TEST(ExportWalk, OneEmptyLineGivesTheFrameOnly) {
    CppMemo m("\n");
    ASSERT_EQ(m.memo.LineCount(), 1);
    // A lone empty line gives neither a run nor a NewLine.
    EXPECT_EQ(Walk(m.memo), Concat({Opening(), kClosing}));
}

TEST(ExportWalk, AnEmptyLineBetweenTwoGivesTwoBreaks) {
    CppMemo m("a\n\nb");
    // Line "a" ends with a NewLine inside its run. The empty line then gives a bare NewLine
    // between runs.
    EXPECT_EQ(Walk(m.memo), Concat({Opening(),
                                    kBlackRun,
                                    {"'a'", "NewLine"},
                                    kCloseRun,
                                    {"NewLine"},
                                    kBlackRun,
                                    {"'b'"},
                                    kCloseRun,
                                    kClosing}));
}

TEST(ExportWalk, ATrailingEmptyLineBreaksInsideTheLastRun) {
    CppMemo m("a\n\n");
    // The last, empty line adds no break of its own.
    EXPECT_EQ(Walk(m.memo),
              Concat({Opening(), kBlackRun, {"'a'", "NewLine"}, kCloseRun, kClosing}));
}

TEST(ExportWalk, RunsThatLookTheSameAreOne) {
    // 'x', ' ', ';' are an identifier, whitespace and a delimiter, all black.
    CppMemo m("int x;");
    // Identifier, blank and delimiter resolve to the same look, so " x;" becomes a single text
    // piece.
    EXPECT_EQ(Walk(m.memo), Concat({Opening(),
                                    {"<name Courier New", "<size 10", "<b", "<colour 00FF0000",
                                     "'int'", ">colour", ">b", ">size", ">name"},
                                    {"<colour 00000000", "' x;'", ">colour"},
                                    kClosing}));
}

TEST(ExportWalk, RawWalksPassTabsDisplayWalksBlanks) {
    CppMemo m("\tx");
    // The first text piece follows the five opening calls and the run's name, size and colour: 5 +
    // 3 = 8.
    EXPECT_EQ(Walk(m.memo, true)[8], "'\tx'");
    EXPECT_EQ(Walk(m.memo, false)[8], "'" + std::string(9, ' ') + "x'");
}

TEST(ExportWalk, WithoutColouringLinesAreWrittenWholeInTheEditorFont) {
    syntax::TMemoEnvOptions options;
    options.Font.Style = platform::FontStyle::Underline;
    TDCMemo memo(options);
    memo.SetText("int a;\n\nb");
    // Without colouring, the editor font and its underline open once. Each line is one piece, and
    // an empty line is written as empty text.
    EXPECT_EQ(Walk(memo), (V{"BeginExport ", "Page FF000005", "<name Courier New", "<size 10", "<u",
                             "<colour 00000000", "'int a;'", "NewLine", "''", "NewLine", "'b'",
                             ">colour", ">u", ">size", ">name", "EndBody", "EndExport"}));
}

TEST(ExportWalk, BackgroundsOtherThanTheEditorsAreOpened) {
    CppMemo m("x");
    m.memo.SetColor(platform::clYellow);  // the parser's runs keep the window colour
    const V calls = Walk(m.memo);
    // Once the editor's colour differs from the one the runs carry, the walk opens a background
    // element.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "<back FF000005"), calls.end());
}

TEST(ExportWalk, OnExportStringMayReplaceEveryPiece) {
    CppMemo m("int x;");
    // The handler gets each piece by reference before it is written, and may rewrite it.
    m.memo.OnExportString = [](TDCExporter&, std::string& t) { t = "[" + t + "]"; };
    const V calls = Walk(m.memo);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "'[int]'"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "'[ x;]'"), calls.end());
}

TEST(ExportWalk, AFailureStillClosesTheDocumentAndReachesTheCaller) {
    CppMemo m("int x;\nint y;\n");
    StringOutputStream whole;
    {
        // A full export of the same memo serves as the length to compare with.
        TDCHTMLExporter e(whole);
        m.memo.ExportWalk(e);
    }
    class Exporter : public TDCHTMLExporter {
      public:
        using TDCHTMLExporter::TDCHTMLExporter;
        // Throws on the second line's piece, after the first line has been written.
        void WriteText(std::string_view t) override {
            if (t.find("y;") != std::string_view::npos) throw Error("cannot write");
            TDCHTMLExporter::WriteText(t);
        }
    };
    StringOutputStream partial;
    Exporter e(partial);
    // The error goes out of ExportWalk to the caller.
    EXPECT_THROW(m.memo.ExportWalk(e), Error);
    const std::string& p = partial.Data();
    // Even so, the 14 characters of the document end were written.
    EXPECT_EQ(p.substr(p.size() - 14), "</Body></Html>");
    EXPECT_LT(p.size(), whole.Data().size());
}

TEST(SaveToFile, AFailedExportLeavesTheTargetAlone) {
    const lumetra::testing::TempDir dir;
    const std::string target = dir / "kept.html";
    { std::ofstream(target) << "old"; }
    CppMemo m("int x;");
    m.memo.OnExportString = [](TDCExporter&, std::string& t) {
        if (t == "int") throw Error("stop");
    };
    // The old content of the target must survive the failed export.
    EXPECT_THROW(m.memo.SaveToHTMLFile(target), Error);
    std::ifstream in(target);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "old");

    m.memo.OnExportString = nullptr;
    // With the handler removed, the export succeeds and replaces the old content.
    m.memo.SaveToHTMLFile(target);
    std::ifstream again(target);
    content.assign((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content.substr(0, 6), "<Html>");
    // A folder that does not exist gives EFCreateError.
    EXPECT_THROW(m.memo.SaveToRTFFile(dir / "no/such/folder/x.rtf"), EFCreateError);
}

}  // namespace
}  // namespace lumetra::exporting
