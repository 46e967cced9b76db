/*
 * Checks how the web exporter turns a memo into HTML. A fragment is one pre element with inline
 * style attributes. A full page with classes gathers each style once into a style sheet and refers
 * to it by class names. Text is escaped, and line numbers are written before the lines. The Web
 * helper drives the memo's export walk into the exporter and copies the style sheet out after the
 * walk. A recording exporter checks the calls an exporter receives for a line number.
 */
#include "export/web_exporter.h"

#include <gtest/gtest.h>

#include "export_fixture.h"

namespace lumetra::exporting {
namespace {

using testing::CppMemo;

// Builds the exporter over a string stream, walks the memo through it and returns what was
// written. fragment chooses a bare pre over a whole page, and classes chooses class names over
// inline style attributes. The sheet is copied once the walk is done, when the styles it used have
// been met.
std::string Web(TDCMemo& memo, bool fragment, bool classes, std::string* sheet = nullptr) {
    StringOutputStream out;
    TDCWebExporter exporter(out, fragment, classes);
    memo.ExportWalk(exporter);
    if (sheet != nullptr) *sheet = exporter.StyleSheet();
    return out.Data();
}

// The editor's font, size and text colour spans open before any run of text. The tests expect them
// right after the opening pre.
const std::string kEditor =
    "<span style=\"font-family:'Courier New',monospace\"><span style=\"font-size:10pt\">"
    "<span style=\"color:#000000\">";

TEST(WebExport, AFragmentIsOnePreOfInlineStyles) {
    CppMemo m("int x;");
    // For "int x;" the keyword run opens its font name and size again inside the editor's spans,
    // then adds bold and blue. The rest of the line falls back to the editor's black.
    EXPECT_EQ(Web(m.memo, true, false),
              "<pre style=\"background-color:#FFFFFF\">" + kEditor +
                  "<span style=\"font-family:'Courier New',monospace\">"
                  "<span style=\"font-size:10pt\">" +
                  "<span style=\"font-weight:bold\"><span style=\"color:#0000FF\">int</span>"
                  "</span></span></span><span style=\"color:#000000\"> x;</span>"
                  "</span></span></span></pre>\n")
        << "the run's name and size open again inside the editor's";
}

TEST(WebExport, APageWithClassesCarriesOneRuleAStyle) {
    CppMemo m("int a;\nint b;");
    std::string sheet;
    const std::string page = Web(m.memo, false, true, &sheet);
    // rfind with position 0 can only match at the very start, so this asserts that the page begins
    // with the head, up to the opening style tag.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>"
                         "</title>\n<style>\n",
                         0),
              0u)
        << page;
    // The text StyleSheet returns must appear verbatim between the style tags.
    EXPECT_NE(page.find("<style>\n" + sheet + "</style>"), std::string::npos);
    // The pre's background rule comes first, then numbered classes starting at lm1, with the
    // editor's font as the first of them.
    EXPECT_EQ(sheet.rfind("pre.lm{background-color:#FFFFFF}\n.lm1{font-family:'Courier "
                          "New',monospace}\n",
                          0),
              0u)
        << sheet;
    // Each style once, however often it is used.
    EXPECT_EQ(sheet.find("{font-weight:bold}"), sheet.rfind("{font-weight:bold}"));
    // With classes on, no inline style attribute may remain anywhere in the page.
    EXPECT_EQ(page.find("style=\""), std::string::npos);
    EXPECT_NE(page.find("<pre class=\"lm\">"), std::string::npos);
}

TEST(WebExport, TextIsEscapedAndAnEmptyFirstLineKept) {
    // The text starts with an empty line and ends in the control byte \x01, which the exporter
    // must write as ^A.
    CppMemo m("\n\"<a & b>\"\x01");
    // With syntax colouring off, the escaped text below is searched for as one unbroken string.
    m.memo.SetColorSyntax(false);
    const std::string page = Web(m.memo, true, false);
    EXPECT_NE(page.find("&quot;&lt;a &amp; b&gt;&quot;^A"), std::string::npos) << page;
    // The empty first line's end follows the editor's spans, not <pre>
    // itself, so no reader drops it.
    EXPECT_NE(page.find(kEditor + "\n&quot;"), std::string::npos) << page;
}

TEST(LineNumbers, EveryExporterWritesThemBeforeTheLines) {
    CppMemo m("int a;\n\n// c\n");
    m.memo.SetExportLineNumbers(true);
    const std::string web = Web(m.memo, true, false);
    // Each of the three lines gets its number followed by a blank, standing between a closing and
    // an opening tag.
    for (const char* number : {">1 <", ">2 <", ">3 <"}) {
        EXPECT_NE(web.find(number), std::string::npos) << number;
    }
    // The CSS user-select:none keeps the numbers out of a selection the reader copies.
    EXPECT_NE(web.find("user-select:none"), std::string::npos);

    testing::RecordingExporter recorder;
    m.memo.ExportWalk(recorder);
    // The default: a run of text in the gutter colour.
    const std::vector<std::string> first(recorder.calls.begin() + 5, recorder.calls.begin() + 8);
    EXPECT_EQ(first, (std::vector<std::string>{"<colour 00808080", "'1 '", ">colour"}));

    m.memo.SetExportLineNumbers(false);
    // Once the setting is turned off again, no number appears.
    EXPECT_EQ(Web(m.memo, true, false).find(">1 <"), std::string::npos);
}

}  // namespace
}  // namespace lumetra::exporting
