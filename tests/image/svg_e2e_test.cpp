// Whole documents: a C++ file coloured with the C++ scheme, exported to RTF,
// laid out page by page by the rich-text control onto the SVG writer, and
// the pages read back by xmllint, python's XML parser and rsvg-convert.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/rich_render.h"
#include "export/memo.h"
#include "export/output_stream.h"
#include "export/rtf_exporter.h"
#include "image/detail/svg_markup.h"
#include "platform/codepage.h"
#include "platform/richedit/document.h"
#include "svg_test_support.h"
#include "syntax/parser.h"

namespace lumetra::image {
namespace {

namespace fs = std::filesystem;
using svgtest::RunTool;

// Per page: "#title" and its text, then every <text> element as its fill
// colour, a tab and its characters (anchors included), in document order.
const char* const kReadBack = R"(import sys, xml.etree.ElementTree as ET
ns = {'s': 'http://www.w3.org/2000/svg'}
out = []
for path in sys.argv[1:]:
    root = ET.parse(path).getroot()
    out.append('#title\t' + root.find('s:title', ns).text)
    for t in root.iter('{http://www.w3.org/2000/svg}text'):
        style = dict(p.strip().split(': ', 1) for p in t.get('style').split(';'))
        out.append(style['fill'] + '\t' + ''.join(t.itertext()))
sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))
)";

std::string StlAlgo() {
    for (const char* version : {"14", "13", "12", "11", "10"}) {
        const std::string p = std::string("/usr/include/c++/") + version + "/bits/stl_algo.h";
        if (fs::exists(p)) return p;
    }
    return {};
}

std::string WithoutBlanks(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out += c;
    }
    return out;
}

struct Export : svgtest::SvgFixture {
    syntax::TSyntaxParser parser;
    exporting::TDCMemo memo;
    richedit::Document doc;

    // The file coloured, exported to RTF and laid out as the application
    // does, on A4 pages from (25, 25).
    void Run(const std::string& source) {
        syntax::LoadSchemeFile(parser, LUMETRA_SOURCE_DIR "/data/cpp.sch");
        memo.SetSyntaxParser(&parser);
        memo.LoadFromFile(source);
        exporting::StringOutputStream out;
        exporting::TDCRTFExporter exporter(out);
        memo.ExportWalk(exporter);
        doc.LoadFromBytes(out.Data());
        engine.BeginDoc();
        engine::RenderRichEdit(engine, doc, 0, 25, 25, engine.Page().Width(),
                               engine.Page().Height(), -1, platform::clWhite);
        engine.EndDoc();
    }
    int PageCount() const {
        int n = 0;
        while (fs::exists(dir / ("Main" + std::to_string(n + 1) + ".svg"))) ++n;
        return n;
    }
    std::string PageList() const {
        std::string list;
        for (int n = 1; n <= PageCount(); ++n)
            list += " " + dir / ("Main" + std::to_string(n) + ".svg");
        return list;
    }
    // The python read-back, lines split at the tab.
    std::vector<std::pair<std::string, std::string>> ReadBack() const {
        svgtest::WriteFile(dir / "read.py", kReadBack);
        const auto r = RunTool("/usr/bin/python3 " + dir / "read.py" + PageList());
        EXPECT_EQ(r.status, 0) << r.text;
        std::vector<std::pair<std::string, std::string>> lines;
        std::istringstream in(r.text);
        for (std::string line; std::getline(in, line);) {
            const auto tab = line.find('\t');
            lines.emplace_back(line.substr(0, tab),
                               tab == std::string::npos ? "" : line.substr(tab + 1));
        }
        return lines;
    }
};

TEST(SvgEndToEnd, ARealHeaderGivesValidPagesThatReadBackAsTheSource) {
    LUMETRA_REQUIRE_TOOL("xmllint", "to check that every page is well-formed XML");
    const std::string source = StlAlgo();
    if (source.empty()) GTEST_SKIP() << "no libstdc++ headers: the test exports a real, long one";
    Export x;
    x.engine.DocInfo().Title = u"stl_algo.h";
    x.Run(source);
    const int pages = x.PageCount();
    ASSERT_GT(pages, 50);

    const auto lint = RunTool("xmllint --noout" + x.PageList());
    EXPECT_EQ(lint.status, 0) << lint.text.substr(0, 2000);
    EXPECT_EQ(x.engine.DroppedCharacters(), 0);

    // Every character of the source, in order, and nothing else.
    std::string read, expected;
    std::string keyword;
    for (const auto& [fill, text] : x.ReadBack()) {
        if (fill == "#title") {
            EXPECT_EQ(text, " stl_algo.h ");
            continue;
        }
        read += text;
        if (keyword.empty() && text == "return") keyword = fill;
    }
    expected = svgtest::ReadFile(source);
    EXPECT_EQ(WithoutBlanks(read), WithoutBlanks(expected));

    // "return" has the keyword colour of the colouring.
    const std::u16string& text = x.doc.Text();
    const auto at = text.find(u"return");
    ASSERT_NE(at, std::u16string::npos);
    const auto color = x.doc.FormatAt(static_cast<std::int32_t>(at)).textColor;
    ASSERT_TRUE(color.has_value());
    std::string hex;
    detail::AppendColor(hex, *color);
    EXPECT_EQ(keyword, hex);
    EXPECT_NE(keyword, "#000000");

    // A reader renders the first page; the image goes beside the pages for
    // a look.
    if (svgtest::HaveTool("rsvg-convert")) {
        const std::string png = x.dir / "page1.png";
        const auto r = RunTool("rsvg-convert -o " + png + " " + x.dir / "Main1.svg");
        EXPECT_EQ(r.status, 0) << r.text;
        EXPECT_GT(fs::file_size(png), 10000U);
        svgtest::KeepRender(png, "stl_algo_page1.png");
    }
}

TEST(SvgEndToEnd, TextBeyondAsciiAndATitleWithMarkupReadBackAsWritten) {
    LUMETRA_REQUIRE_TOOL("xmllint", "to check that the page is well-formed XML");
    Export x;
    const std::string source = x.dir / "unicode.cpp";
    // Cyrillic, CJK and an emoji in a comment, markup characters in a string.
    svgtest::WriteFile(
        source,
        "// \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xe4\xb8\x96\xe7\x95\x8c "
        "\xf0\x9f\x98\x80\n"
        "const char* s = \"<a href='x'>&amp;</a>\";\n"
        "int main() { return 0; }\n");
    x.engine.DocInfo().Title = u"a < b && \u00e9t\u00e9";
    x.Run(source);
    ASSERT_EQ(x.PageCount(), 1);
    const auto lint = RunTool("xmllint --noout" + x.PageList());
    EXPECT_EQ(lint.status, 0) << lint.text;

    const std::string page = x.Page(1);
    for (unsigned char c : page) ASSERT_LT(c, 0x80);

    std::string read;
    for (const auto& [fill, text] : x.ReadBack()) {
        if (fill == "#title") {
            EXPECT_EQ(text, " a < b && \xc3\xa9t\xc3\xa9 ");
        } else {
            read += text;  // runs split where the face changes
        }
    }
    std::string expected = svgtest::ReadFile(source);
    std::erase(expected, '\n');
    EXPECT_EQ(read, expected);

    if (svgtest::HaveTool("rsvg-convert")) {
        const auto r =
            RunTool("rsvg-convert -b white -o " + x.dir / "p.png" + " " + x.dir / "Main1.svg");
        EXPECT_EQ(r.status, 0) << r.text;
        svgtest::KeepRender(x.dir / "p.png", "unicode.png");
        svgtest::KeepRender(x.dir / "Main1.svg", "unicode.svg");
    }
}

}  // namespace
}  // namespace lumetra::image
