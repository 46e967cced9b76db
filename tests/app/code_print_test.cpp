/*
 * Checks the header and footer templates of paged code export, and the refusal of text areas too
 * small for their decoration. ExpandPageTemplate fills %f, %p, %P and %d from PageFields and turns
 * %% into one '%'. CheckPageTemplate returns an empty string for an accepted template, or else a
 * message naming the problem. The paged test takes MinimumTextArea's least edges and expects
 * ExportCodePaged to refuse them with a message ending in the needed size; it then shows that size
 * works and one pixel less does not.
 */
#include "app/export/code_print.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/export/paged_setup.h"
#include "export/memo.h"
#include "platform/error.h"
#include "support/temp_dir.h"

namespace lumetra::app {
namespace {

TEST(PageTemplate, FieldsAreCheckedAndFilled) {
    const PageFields fields{"src/a.cpp", 3, 12, "2026-12-13"};
    // Each field is replaced where it stands, and the bytes around it, multi-byte UTF-8 included,
    // pass through unchanged.
    EXPECT_EQ(ExpandPageTemplate("%f \xE2\x80\x94 page %p of %P, %d (100%%)", fields),
              "src/a.cpp \xE2\x80\x94 page 3 of 12, 2026-12-13 (100%)");
    EXPECT_EQ(ExpandPageTemplate("", fields), "");
    // An empty result means the template is accepted; otherwise the result holds the message.
    EXPECT_EQ(CheckPageTemplate("%f %p %P %d %%"), "");
    EXPECT_EQ(CheckPageTemplate("plain"), "");
    EXPECT_NE(CheckPageTemplate("%q").find("unknown field \"%q\""), std::string::npos);
    EXPECT_NE(CheckPageTemplate("100%").find("a '%' ends the text"), std::string::npos);
    // "%%%" is an escaped percent followed by a lone one, so it fails the same way as a trailing
    // '%'.
    EXPECT_NE(CheckPageTemplate("%%%").find("ends the text"), std::string::npos);
    // Newlines and tabs are both refused as control characters.
    EXPECT_NE(CheckPageTemplate("a\nb").find("control characters"), std::string::npos);
    EXPECT_NE(CheckPageTemplate("a\tb").find("control characters"), std::string::npos);
}

TEST(PageTemplate, AFileNameShowsItsControlCharacters) {
    // A page cannot draw them; shown as the text shows them.
    const PageFields fields{"a\x1b[2J\x7f.cpp", 1, 1, ""};
    // Control characters in the file name come out in caret form, so escape and delete each become
    // two printable characters.
    EXPECT_EQ(ExpandPageTemplate("%f", fields), "a^[[2J^?.cpp");
}

TEST(CodePaged, ATextAreaWithNoRoomForTextBesideItsDecorationIsRefused) {
    // Each case: refused with the least edge that holds a character and a
    // line, which then works.
    const lumetra::testing::TempDir dir;
    exporting::TDCMemo memo;
    memo.SetText("int main() { return 0; } // a line long enough to be wrapped\n");
    const TextAreaMinimum least = MinimumTextArea();
    const auto options = [](bool numbers, bool wrap, const char* header, const char* footer) {
        CodePrintOptions o;
        o.lineNumbers = numbers;
        o.wrap = wrap;
        o.header = header;
        o.footer = footer;
        return o;
    };
    // Each case sets the edge it tests to the least value and leaves the other edge large.
    const double right = least.right, bottom = least.bottom;
    const struct {
        const char* what;
        CodePrintOptions options;
        PagedTextArea area;
        std::string refusal;
    } cases[] = {
        {"line numbers",
         options(true, false, "", ""),
         {right, 800},
         "the text area's right edge of " + std::to_string(least.right) +
             " pixels leaves no room for text beside the line numbers; it must be at least "},
        {"wrapped lines",
         options(false, true, "", ""),
         {right, 800},
         "the text area's right edge of " + std::to_string(least.right) +
             " pixels leaves no room for text beside the indent of continued lines; it must be "
             "at least "},
        {"header and footer",
         options(false, false, "%f", "%p"),
         {750, bottom},
         "the text area's bottom edge of " + std::to_string(least.bottom) +
             " pixels leaves no room for a line of text beside the header and footer; it must be "
             "at least "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string output = dir / "out.pdf";
        PdfEngineSetup made = MakePdfEngine({}, dir.Path());
        ASSERT_TRUE(made.engine) << made.error;
        std::string message;
        try {
            ExportCodePaged(memo, *made.engine, output, c.area, c.options, "a.cpp");
        } catch (const Error& e) {
            message = e.what();
        }
        // The message must begin with the expected text; the number that follows is parsed with
        // stoi as the least edge that works.
        ASSERT_EQ(message.rfind(c.refusal, 0), 0u) << message;
        // A refused export leaves no output file behind.
        EXPECT_FALSE(std::filesystem::exists(output));
        const int enough = std::stoi(message.substr(c.refusal.size()));
        // Cases that used the least right edge raise the width. The header case, whose width is
        // 750, raises the height instead.
        PagedTextArea area = c.area;
        (c.area.width == right ? area.width : area.height) = enough;
        EXPECT_TRUE(ExportCodePaged(memo, *made.engine, output, area, c.options, "a.cpp"));
        EXPECT_TRUE(std::filesystem::exists(output));
        std::filesystem::remove(output);
        // A pixel less is refused again.
        (c.area.width == right ? area.width : area.height) = enough - 1;
        EXPECT_THROW(ExportCodePaged(memo, *made.engine, output, area, c.options, "a.cpp"), Error);
    }
}

}  // namespace
}  // namespace lumetra::app
