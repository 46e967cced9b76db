/*
 * Tests RenderCodePages, which lays the lines of a rich-edit document out on writer pages, with
 * optional line numbers in a gutter, wrapping and pagination, and DecoratePages, which revisits
 * every page once the count is known. ArtifactWriter records every text item with its page,
 * position and artifact flag, then passes it on to RecordingWriter. Each test builds RTF with Rtf,
 * loads it into a Document, begins the writer in pixels, renders, ends the document, and checks
 * the recorded items together with the OnSourceLine callbacks. The tests treat 25 pixels as the
 * layout's left and top edge.
 */
#include "engine/code_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "recording_writer.h"

namespace lumetra::engine {
namespace {

// Every text item with its page and whether it is an artifact.
class ArtifactWriter : public testing::RecordingWriter {
  public:
    struct Item {
        int page;
        double x, y;
        std::string text;
        bool artifact;
    };
    std::vector<Item> Items;

    // Begin has to run before RenderCodePages; pixels make item positions directly comparable with
    // the 25-pixel edge.
    void Begin() {
        SetMeasurementUnit(TgtUnitType::muPixels);
        BeginDoc();
    }

  protected:
    // A text item can hold several lines; they are joined into one UTF-8 string, and the base
    // class is still called so its own recording goes on.
    void RenderText(const TgtTextItem& item) override {
        std::string text;
        for (const std::u16string& line : item.Lines) text += platform::Utf16ToUtf8(line);
        Items.push_back({CurrentPage(), item.X, item.Y, text, item.Artifact});
        testing::RecordingWriter::RenderText(item);
    }
};

// Lines as the exporter writes them: one paragraph, \line between lines.
std::string Rtf(const std::vector<std::string>& lines) {
    // \fs20 is in half-points, so the code is Courier New at 10 pt, the same as the number font
    // set in Layout.
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}\\f0\\fs20 ";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The {\line } group goes only between lines, so n lines give n-1 breaks inside one
        // paragraph.
        if (i > 0) rtf += "{\\line }";
        rtf += lines[i];
    }
    return rtf + "}";
}

TgtCodeLayout Layout() {
    TgtCodeLayout layout;
    layout.NumberFont.Name = "Courier New";
    layout.NumberFont.Size = 10;
    return layout;
}

TEST(RenderCodePages, NumbersStandInTheGutterAsArtifacts) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 12; ++i) lines.push_back("line" + std::to_string(i));
    richedit::Document document;
    document.LoadFromBytes(Rtf(lines));
    ArtifactWriter writer;
    writer.Begin();
    TgtCodeLayout layout = Layout();
    layout.LineNumbers = true;
    // 12 has two digits, so the gutter is three digit widths (two digits and a space). The number
    // "1" then ends at x + 1*digit = 25 + 2*digit.
    layout.LastLineNumber = 12;
    std::vector<int> told;
    layout.OnSourceLine = [&](int line, int page, double) {
        told.push_back(line);
        EXPECT_EQ(page, 1);
    };
    RenderCodePages(writer, document, layout);
    writer.EndDoc();

    std::vector<std::string> numbers, code;
    // Artifacts are the gutter numbers; everything else is code text, which has to come out
    // exactly as the source lines.
    for (const auto& item : writer.Items) (item.artifact ? numbers : code).push_back(item.text);
    ASSERT_EQ(numbers.size(), 12u);
    EXPECT_EQ(numbers.front(), "1");
    EXPECT_EQ(numbers.back(), "12");
    EXPECT_EQ(code, lines);
    EXPECT_EQ(told.size(), 12u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    // The text moves right by three digits (two and the space); the
    // numbers end one digit before it, right-aligned.
    const double digit = GutterWidth(layout, writer.PixelsPerInch()) / 3;
    for (const auto& item : writer.Items) {
        if (item.artifact) {
            EXPECT_NEAR(item.x + digit * static_cast<double>(item.text.size()), 25 + 2 * digit, 0.5)
                << item.text;
        } else {
            EXPECT_NEAR(item.x, 25 + 3 * digit, 0.5);
        }
    }
}

TEST(RenderCodePages, WrappedLinesContinueIndentedBehindAMark) {
    const std::string word = "abcdefghij";
    std::string longLine;
    // The long line is eight 11-character pieces plus "end", 91 characters, so at about 25
    // characters a row it wraps at least three times.
    for (int i = 0; i < 8; ++i) longLine += word + " ";
    longLine += "end";
    richedit::Document document;
    document.LoadFromBytes(Rtf({"short", longLine, "last"}));
    ArtifactWriter writer;
    writer.Begin();
    TgtCodeLayout layout = Layout();
    layout.Right = 25 + 200;  // about 25 characters
    layout.Wrap = true;
    int sourceLines = 0;
    layout.OnSourceLine = [&](int, int, double) { ++sourceLines; };
    RenderCodePages(writer, document, layout);
    writer.EndDoc();

    EXPECT_EQ(sourceLines, 3);
    std::string joined;
    int marks = 0;
    double indentedFrom = 0;
    for (const auto& item : writer.Items) {
        if (item.artifact) {
            EXPECT_EQ(item.text, "\xE2\x86\xAA");
            ++marks;
            continue;
        }
        // The largest x right of the edge shows that continuation rows start indented.
        if (item.x > 25.5) indentedFrom = std::max(indentedFrom, item.x);
        joined += item.text;
    }
    EXPECT_GE(marks, 3);
    EXPECT_GT(indentedFrom, 25.5);
    std::string expected = "short" + longLine + "last";
    // Blanks at a break hang past the edge and are not drawn.
    std::erase(expected, ' ');
    std::erase(joined, ' ');
    EXPECT_EQ(joined, expected);
}

TEST(RenderCodePages, PagesFillToTheBottomAndDecorationKnowsTheCount) {
    // 100 one-character lines with a body 300 pixels high cannot fit on three pages.
    std::vector<std::string> lines(100, "x");
    richedit::Document document;
    document.LoadFromBytes(Rtf(lines));
    ArtifactWriter writer;
    writer.Begin();
    TgtCodeLayout layout = Layout();
    layout.Bottom = 25 + 300;
    int lastPage = 0;
    // Pages reported to OnSourceLine never go back, and every line top stays inside the body.
    layout.OnSourceLine = [&](int, int page, double top) {
        EXPECT_GE(page, lastPage);
        EXPECT_GE(top, 25);
        EXPECT_LT(top, 25 + 300);
        lastPage = page;
    };
    RenderCodePages(writer, document, layout);
    const int pages = writer.PageCount();
    EXPECT_EQ(pages, lastPage);
    EXPECT_GT(pages, 3);
    std::vector<std::pair<int, int>> decorated;
    // DecoratePages calls back once per page with its number and the total. Text drawn in the
    // callback lands on that page as ordinary, non-artifact text.
    DecoratePages(writer, [&](int page, int count) {
        decorated.emplace_back(page, count);
        DrawPageText(writer, 25, 5, u"page " + platform::Utf8ToUtf16(std::to_string(page)),
                     layout.NumberFont);
    });
    writer.EndDoc();
    ASSERT_EQ(static_cast<int>(decorated.size()), pages);
    for (int p = 1; p <= pages; ++p) {
        EXPECT_EQ(decorated[static_cast<std::size_t>(p - 1)], std::make_pair(p, pages));
        const auto found = std::find_if(
            writer.Items.begin(), writer.Items.end(),
            [&](const auto& i) { return i.page == p && i.text == "page " + std::to_string(p); });
        ASSERT_NE(found, writer.Items.end()) << p;
        EXPECT_FALSE(found->artifact);
    }
}

}  // namespace
}  // namespace lumetra::engine
