/*
 * Tests FormatExample, which runs the formatter on a sample text with the values currently held in
 * a ConfigurationEditor. SetUp writes a configuration with three options into config/cpp of a
 * temporary folder. The tests change values through the editor and check the formatted example.
 * They also check that the configuration file is never written, and that an empty text or a
 * section that would read as a formatter switch gives no result.
 */
#include "app/indent/example_preview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace lumetra::app {
namespace {

using lumetra::testing::TempDir;

class ExamplePreviewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_.Path() + "/config/cpp");
        Write(
            "standard.ini",
            "[Categories]\r\n0=All\r\n"
            "[BasedOnStyle]\r\nCategory=0\r\nEditor Type=text\r\nValue=LLVM\r\nDescription=Base\r\n"
            "[IndentWidth]\r\nCategory=0\r\nEditor Type=numeric\r\nValue=4\r\n"
            "Description=Width\r\n"
            "[BreakBeforeBraces]\r\nCategory=0\r\nEditor Type=text\r\nValue=Attach\r\n"
            "Description=Braces\r\n");
    }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(dir_.Path() + "/config/cpp/" + name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(dir_.Path() + "/config/cpp/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Returns the tag of the editor row for an INI section, as SetNumber and SetText expect; an
    // unknown section fails the test and gives -1.
    int Tag(const ConfigurationEditor& e, const std::string& section) const {
        for (const OptionRow& row : e.Options()) {
            if (row.section == section) return row.tag;
        }
        ADD_FAILURE() << section;
        return -1;
    }

    TempDir dir_;
};

TEST_F(ExamplePreviewTest, TheExampleFollowsTheValuesShownWithoutWritingThem) {
    const ConfigurationStore store(dir_.Path());
    ConfigurationEditor editor(store);
    editor.LoadConfiguration("standard");
    const std::string before = Read("standard.ini");
    const std::string example = "void f() {\r\nif (x) {\r\ny();\r\n}\r\n}";

    // With IndentWidth 4 and attached braces each level adds four spaces, and the CRLF line ends
    // stay as written.
    EXPECT_EQ(FormatExample(editor, example),
              "void f() {\r\n    if (x) {\r\n        y();\r\n    }\r\n}");
    // These changes live only in the editor; the file comparison at the end shows that
    // FormatExample uses them without saving.
    editor.SetNumber(Tag(editor, "IndentWidth"), 2);
    editor.SetText(Tag(editor, "BreakBeforeBraces"), "Allman");
    EXPECT_EQ(FormatExample(editor, example),
              "void f()\r\n{\r\n  if (x)\r\n  {\r\n    y();\r\n  }\r\n}");
    // LF stays LF.
    EXPECT_EQ(FormatExample(editor, "int  a;\nint b;"), "int a;\nint b;");
    EXPECT_EQ(Read("standard.ini"), before);
}

TEST_F(ExamplePreviewTest, ValuesThatMakeNoStyleLeaveTheExampleAsWritten) {
    const ConfigurationStore store(dir_.Path());
    ConfigurationEditor editor(store);
    editor.LoadConfiguration("standard");
    // An empty text gives no result rather than an empty string.
    EXPECT_EQ(FormatExample(editor, ""), std::nullopt);
    // A value the formatter does not take is left out, as the formatter
    // program leaves it out.
    editor.SetText(Tag(editor, "BasedOnStyle"), "Nonesuch");
    // The unknown BasedOnStyle is dropped but the other values still apply, so the double space is
    // still collapsed.
    EXPECT_EQ(FormatExample(editor, "int  a;"), "int a;");

    // A section whose line would be a switch of the formatter's.
    Write("switch.ini",
          "[Categories]\r\n0=All\r\n[file-]\r\nCategory=0\r\nEditor Type=text\r\n"
          "Value=/etc/passwd\r\nDescription=x\r\n");
    // Loading another configuration replaces the editor's rows; its "file-" section must make
    // FormatExample give no result instead of running.
    editor.LoadConfiguration("switch");
    EXPECT_EQ(FormatExample(editor, "int  a;"), std::nullopt);
}

}  // namespace
}  // namespace lumetra::app
