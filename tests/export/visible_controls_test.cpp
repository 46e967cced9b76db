#include "export/visible_controls.h"

#include <gtest/gtest.h>

#include "export/html_exporter.h"
#include "export/rtf_exporter.h"
#include "export/web_exporter.h"
#include "export_fixture.h"

namespace lumetra::exporting {
namespace {

using testing::CppMemo;

TEST(ShowControlCharacters, AsCatDashVShowsThem) {
    const struct {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"NUL, SOH, ESC, DEL",
         std::string("a\0b\x01"
                     "c\x1b[31md\x7f",
                     12),
         "a^@b^Ac^[[31md^?"},
        {"every C0 code but tab", std::string("\x08\x0b\x0c\x1c\x1f", 5), "^H^K^L^\\^_"},
        {"tab keeps its meaning", "a\tb", "a\tb"},
        {"C1 codes as UTF-8", "\xC2\x80\xC2\x85\xC2\x9B\xC2\x9F", "M-^@M-^EM-^[M-^_"},
        {"the bytes Windows-1252 leaves undefined", "\x81\x8D\x8F\x90\x9D", "M-^AM-^MM-^OM-^PM-^]"},
        // Other stray bytes are Windows-1252 signs, not controls: 0x85 is an
        // ellipsis, 0x9B a single right angle quote.
        {"other stray bytes", "\x85\x9B\x80", "\x85\x9B\x80"},
        // Continuation bytes of valid UTF-8 in the range of the undefined
        // ones are parts of their characters.
        {"UTF-8 holding 0x81 and 0x9D", "\xE2\x81\x9D \xF0\x9F\x98\x81",
         "\xE2\x81\x9D \xF0\x9F\x98\x81"},
        {"U+00A0 is no control", "\xC2\xA0", "\xC2\xA0"},
        {"a cut sequence before a control", "\xE2\x82\x01", "\xE2\x82^A"},
        {"plain text", "int main() { return 0; }", "int main() { return 0; }"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShowControlCharacters(c.text), c.shown);
        EXPECT_EQ(HasControlCharacters(c.text), c.text != c.shown);
    }
}

TEST(ShowControlCharacters, EveryExporterWritesTheShownForm) {
    // ESC, a C1 code and a form feed in a comment, as the walk hands them
    // over; each format escapes the shown form as its own text.
    CppMemo m("// a\x01 b\x1b[2J c\x7f d\xC2\x9B e\x0C f\x1C");
    StringOutputStream html;
    {
        TDCHTMLExporter e(html);
        m.memo.ExportWalk(e);
    }
    EXPECT_NE(html.Data().find("a^A&nbsp;b^[[2J&nbsp;c^?&nbsp;dM-^[&nbsp;e^L&nbsp;f^\\"),
              std::string::npos)
        << html.Data();
    StringOutputStream rtf;
    {
        TDCRTFExporter e(rtf);
        m.memo.ExportWalk(e);
    }
    // "^\" escaped as RTF text.
    EXPECT_NE(rtf.Data().find("a^A b^[[2J c^? dM-^[ e^L f^\\\\"), std::string::npos) << rtf.Data();
    for (const bool classes : {false, true}) {
        StringOutputStream web;
        {
            TDCWebExporter e(web, true, classes);
            m.memo.ExportWalk(e);
        }
        EXPECT_NE(web.Data().find("a^A b^[[2J c^? dM-^[ e^L f^\\"), std::string::npos)
            << web.Data();
    }
    for (const StringOutputStream* out : {&html, &rtf}) {
        for (const char c : out->Data()) {
            const auto b = static_cast<unsigned char>(c);
            EXPECT_FALSE((b < 0x20 && c != '\r' && c != '\n') || b == 0x7F) << int{b};
        }
        EXPECT_EQ(out->Data().find("\xC2\x9B"), std::string::npos);
    }
}

}  // namespace
}  // namespace lumetra::exporting
