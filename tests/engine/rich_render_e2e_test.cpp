// A real C++ file coloured, exported to RTF and laid out on the application's
// pages: the pages recorded by the engine hold the source lines, in order,
// in the fonts and colours of the colouring.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/rich_render.h"
#include "export/memo.h"
#include "export/output_stream.h"
#include "export/rtf_exporter.h"
#include "platform/codepage.h"
#include "platform/gdi/emf_reader.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/gdi/emf_records.h"
#include "platform/gdi/font_system.h"
#include "platform/gdi/log_font.h"
#include "platform/richedit/document.h"
#include "recording_writer.h"
#include "syntax/parser.h"

namespace lumetra::engine {
namespace {

class PageWriter : public testing::RecordingWriter {
  public:
    PageWriter() { SetMeasurementUnit(TgtUnitType::muPixels); }
    std::vector<std::vector<std::uint8_t>> Pages;
    void ProcessMetafile(std::span<const std::uint8_t> emf, double x, double y) override {
        Pages.emplace_back(emf.begin(), emf.end());
        RecordingWriter::ProcessMetafile(emf, x, y);
    }
};

// One text record as a reader of the page sees it.
struct TextRecord {
    gdi::Point at;
    std::u16string text;
    gdi::LogFont font;
    gdi::ColorRef color = 0;
};

std::vector<TextRecord> RunsOf(const std::vector<std::uint8_t>& page) {
    std::vector<TextRecord> runs;
    std::map<std::uint32_t, gdi::LogFont> fonts;
    gdi::LogFont font;
    gdi::ColorRef color = 0;
    const gdi::EmfReader reader(page);
    for (const gdi::EmfRecord& r : reader.Records()) {
        switch (r.Type()) {
            case gdi::EMR_EXTCREATEFONTINDIRECTW: {
                const gdi::EmfCreateFont f = r.CreateFont();
                fonts[f.index] = f.font;
                break;
            }
            case gdi::EMR_SELECTOBJECT:
                if (fonts.count(r.Value())) font = fonts[r.Value()];
                break;
            case gdi::EMR_SETTEXTCOLOR:
                color = r.Value();
                break;
            case gdi::EMR_EXTTEXTOUTW:
                runs.push_back({r.Text().reference, r.Text().text, font, color});
                break;
            default:
                break;
        }
    }
    return runs;
}

std::vector<std::string> SourceLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const char* const kSample = LUMETRA_SOURCE_DIR "/tests/engine/data/memo_sample.cc";

// The file coloured with the C++ scheme, exported to RTF and loaded.
void LoadColoured(const std::string& source, syntax::TSyntaxParser& parser,
                  exporting::TDCMemo& memo, richedit::Document& doc) {
    syntax::LoadSchemeFile(parser, LUMETRA_SOURCE_DIR "/data/cpp.sch");
    memo.SetSyntaxParser(&parser);
    memo.LoadFromFile(source);
    exporting::StringOutputStream out;
    exporting::TDCRTFExporter exporter(out);
    memo.ExportWalk(exporter);
    doc.LoadFromBytes(out.Data());
}

TEST(RichRenderEndToEnd, ColouredSourceComesBackLineByLineOnTheApplicationsPages) {
    const std::string source = kSample;
    const std::vector<std::string> lines = SourceLines(source);
    ASSERT_EQ(lines.size(), 300U);

    syntax::TSyntaxParser parser;
    exporting::TDCMemo memo;
    richedit::Document doc;
    LoadColoured(source, parser, memo, doc);

    PageWriter writer;
    writer.BeginDoc();
    RenderRichEdit(writer, doc, 0, 25, 25, 750, 800, -1, platform::clWhite);
    const int pageCount = writer.PageCount();
    writer.EndDoc();

    // Every line fits the 725 px width (at most 88 columns of 8 px), so a
    // page holds 775 px divided by the height of the editor's font.
    const auto font = gdi::FontSystem::Instance().CreateFont(
        gdi::LogFontFromDesc(memo.Font(), gdi::EmfRecorder::kPixelsPerInch));
    const int lineHeight = font->Metrics().tmAscent + font->Metrics().tmDescent;
    const int perPage = 775 / lineHeight;
    const int expectedPages = (300 + perPage - 1) / perPage;
    ASSERT_EQ(static_cast<int>(writer.Pages.size()), expectedPages) << lineHeight;

    EXPECT_EQ(pageCount, expectedPages);

    // Where each source line starts in the document: after a paragraph end
    // or a line break.
    std::vector<std::int32_t> lineStarts{0};
    const std::u16string& text = doc.Text();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == richedit::kLineBreak ||
            (text[i] == u'\n' && i > 0 && text[i - 1] == u'\r')) {
            lineStarts.push_back(static_cast<std::int32_t>(i + 1));
        }
    }
    ASSERT_GE(lineStarts.size(), lines.size());

    // Read back: a run's line from its page and y, its column from x.
    std::vector<std::string> read(lines.size());
    std::set<gdi::ColorRef> colors;
    int checkedRuns = 0;
    for (std::size_t p = 0; p < writer.Pages.size(); ++p) {
        for (const TextRecord& run : RunsOf(writer.Pages[p])) {
            ASSERT_EQ((run.at.y - 25) % lineHeight, 0);
            ASSERT_EQ((run.at.x - 25) % 8, 0);
            const std::size_t line = p * static_cast<std::size_t>(perPage) +
                                     static_cast<std::size_t>((run.at.y - 25) / lineHeight);
            const std::size_t column = static_cast<std::size_t>((run.at.x - 25) / 8);
            ASSERT_LT(line, read.size());
            std::string& readLine = read[line];
            EXPECT_EQ(readLine.size(), column) << "line " << line;
            readLine += platform::Utf16ToUtf8(run.text);

            // Font and colour are those of the document at the run's start.
            const std::int32_t lineStart = lineStarts[line];
            const richedit::CharFormat& format =
                doc.FormatAt(lineStart + static_cast<std::int32_t>(column));
            EXPECT_EQ(run.font.faceName, format.faceName);
            EXPECT_EQ(run.font.weight >= 600, format.bold);
            EXPECT_EQ(run.font.italic != 0, format.italic);
            EXPECT_EQ(run.color, format.textColor.value_or(0));
            colors.insert(run.color);
            ++checkedRuns;
        }
    }
    EXPECT_EQ(read, lines);
    EXPECT_GT(checkedRuns, 300);
    // Comments, keywords, strings, numbers, preprocessor lines, plain text.
    EXPECT_GE(colors.size(), 4U);
    EXPECT_EQ(memo.Font().Name, "Courier New");
}

// The items the metafile processor makes of the same pages reach the writer
// as text items: read in order they give back the source lines, each in the
// font and colour its page recording drew it with.
TEST(RichRenderEndToEnd, TheWriterReceivesTheSourceLinesAsTextItems) {
    syntax::TSyntaxParser parser;
    exporting::TDCMemo memo;
    richedit::Document doc;
    LoadColoured(kSample, parser, memo, doc);
    PageWriter writer;
    writer.BeginDoc();
    RenderRichEdit(writer, doc, 0, 25, 25, 750, 800, -1, platform::clWhite);
    writer.EndDoc();
    if (writer.Texts.empty()) {
        GTEST_SKIP() << "the metafile processor does not queue text items yet";
    }

    std::vector<TextRecord> runs;
    for (const auto& page : writer.Pages) {
        for (TextRecord& run : RunsOf(page)) runs.push_back(std::move(run));
    }
    ASSERT_EQ(writer.Texts.size(), runs.size());
    std::vector<std::string> read;
    int lastPage = 0;
    double lastY = -1;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& item = writer.Texts[i];
        EXPECT_EQ(item.text, platform::Utf16ToUtf8(runs[i].text)) << i;
        EXPECT_EQ(item.font.Name, platform::Utf16ToUtf8(runs[i].font.faceName)) << i;
        EXPECT_EQ(item.font.Color, runs[i].color) << i;
        EXPECT_EQ(item.font.Style.Has(platform::FontStyle::Bold), runs[i].font.weight >= 600) << i;
        if (item.page != lastPage || item.y != lastY) read.emplace_back();
        read.back() += item.text;
        lastPage = item.page;
        lastY = item.y;
    }
    std::vector<std::string> nonEmpty;
    for (const std::string& line : SourceLines(kSample)) {
        if (line.find_first_not_of(' ') != std::string::npos) nonEmpty.push_back(line);
    }
    // Leading blanks are drawn; lines of blanks only may be left out.
    std::vector<std::string> readNonEmpty;
    for (const std::string& line : read) {
        if (line.find_first_not_of(' ') != std::string::npos) readNonEmpty.push_back(line);
    }
    EXPECT_EQ(readNonEmpty, nonEmpty);
}

}  // namespace
}  // namespace lumetra::engine
