// Rows of the hostile-case table: sources that begin with a byte-order mark
// (UTF-8, UTF-16 in either byte order) are read as the text they hold, by
// every command and every format, from a file or from standard input.

#include "hostile_case.h"
#include "platform/source_text.h"

namespace lumetra::testing {
namespace {

namespace fs = std::filesystem;

// One text, as a plain UTF-8 file and as each marked form of it.
const std::string kText = "// caf\xC3\xA9 \xE2\x82\xAC\r\nint main(){if(1){return 0;}}\r\n";
const std::string kUtf8Mark = "\xEF\xBB\xBF" + kText;
// The same text in UTF-16 with its mark, in either byte order.
std::string Utf16(bool bigEndian) {
    const std::u16string text = u"\uFEFF// caf\u00E9 \u20AC\r\nint main(){if(1){return 0;}}\r\n";
    std::string bytes;
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}
const std::string kUtf16LE = Utf16(false);
const std::string kUtf16BE = Utf16(true);

struct MarkedForm {
    const char* name;
    const std::string& bytes;
};
const MarkedForm kMarkedForms[] = {
    {"UTF-8 mark", kUtf8Mark}, {"UTF-16LE", kUtf16LE}, {"UTF-16BE", kUtf16BE}};

const HostileCase kTextCases[] = {
    // cat shows the text, never the mark or NULs between the letters.
    {"MarkedSourcesCatAsTheirText",
     [](const HostileFolder& dir) {
         dir.Write("plain.cpp", kText);
         const CliResult plain = dir.Cli({"cat", "--color", "never", "plain.cpp"});
         ASSERT_EQ(plain.status, 0) << plain.err;
         for (const MarkedForm& form : kMarkedForms) {
             SCOPED_TRACE(form.name);
             const std::string file = dir.Write("marked.cpp", form.bytes);
             const CliResult r = dir.Cli({"cat", "--color", "never", "marked.cpp", "marked.cpp"});
             EXPECT_EQ(r.status, 0) << r.err;
             EXPECT_EQ(r.out, plain.out + plain.out);
             const CliResult in = RunProgram(std::string(LUMETRA_BIN_DIR) + "/lumetra-cli",
                                             {"cat", "--color", "never", "-"}, dir.Path(),
                                             dir.Environment(), dir.Path(), file);
             EXPECT_EQ(in.out, plain.out) << in.err;
         }
     }},
    // Every format gives, for a marked source, the bytes it gives for the
    // same text without a mark.
    {"MarkedSourcesConvertAsTheirTextToEveryFormat",
     [](const HostileFolder& dir) {
         const std::string cli = std::string(LUMETRA_BIN_DIR) + "/lumetra-cli";
         const std::vector<std::string> env = dir.Environment({"SOURCE_DATE_EPOCH=0"});
         // Each source is x.cpp in a folder of its own, the outputs beside it.
         auto convertAll = [&](const std::string& folder, const std::string& bytes) {
             fs::remove_all(dir / folder);
             dir.Write(folder + "/x.cpp", bytes);
             for (const char* format :
                  {"html", "rtf", "pdf", "xls", "wk1", "wb1", "svg", "png", "jpg", "bmp"}) {
                 const CliResult r = RunProgram(cli, {"convert", "--to", format, "x.cpp"},
                                                dir.Path(), env, dir / folder);
                 ASSERT_EQ(r.status, 0) << format << ": " << r.err;
             }
         };
         convertAll("plain", kText);
         for (const MarkedForm& form : kMarkedForms) {
             SCOPED_TRACE(form.name);
             convertAll("marked", form.bytes);
             for (const auto& e : fs::directory_iterator(dir / "plain")) {
                 const std::string name = e.path().filename();
                 if (name == "x.cpp") continue;
                 EXPECT_EQ(dir.Read("marked/" + name), dir.Read("plain/" + name)) << name;
             }
             // Standard input is a source like any other.
             const CliResult in =
                 RunProgram(cli, {"convert", "--to", "html", "--name", "x.cpp", "-o", "-", "-"},
                            dir.Path(), env, dir / "plain", dir / "marked/x.cpp");
             EXPECT_EQ(in.status, 0) << in.err;
             EXPECT_EQ(in.out, dir.Read("plain/x.html"));
         }
         if (HaveTool("pdftotext")) {
             const CliResult text = dir.Run("pdftotext", {"plain/x.pdf", "-"});
             EXPECT_NE(text.out.find("caf\xC3\xA9 \xE2\x82\xAC"), std::string::npos) << text.out;
         }
     }},
    // The formatter sees the text: indented to standard output it comes out
    // as the plain source's does. Rewritten in place, a UTF-8 mark stays.
    {"MarkedSourcesIndentAsTheirText",
     [](const HostileFolder& dir) {
         dir.Write("plain.cpp", kText);
         const CliResult plain = dir.Cli({"indent", "plain.cpp"});
         ASSERT_EQ(plain.status, 0) << plain.err;
         ASSERT_NE(plain.out, kText);
         for (const MarkedForm& form : kMarkedForms) {
             SCOPED_TRACE(form.name);
             dir.Write("marked.cpp", form.bytes);
             const CliResult r = dir.Cli({"indent", "marked.cpp"});
             EXPECT_EQ(r.status, 0) << r.err;
             EXPECT_EQ(r.out, plain.out);
         }
         dir.Write("inplace.cpp", kUtf8Mark);
         const CliResult r = dir.Cli({"indent", "--in-place", "inplace.cpp"});
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_EQ(dir.Read("inplace.cpp"), "\xEF\xBB\xBF" + plain.out);
         // A UTF-16 file is indented as its text and stays UTF-16 with its
         // mark: the same text as the plain file's, in the file's own form.
         for (const MarkedForm& form : kMarkedForms) {
             SCOPED_TRACE(std::string("in place, ") + form.name);
             dir.Write("wide.cpp", form.bytes);
             const CliResult wide = dir.Cli({"indent", "--in-place", "wide.cpp"});
             EXPECT_EQ(wide.status, 0) << wide.err;
             EXPECT_EQ(wide.err, "");
             const platform::SourceText back = platform::DecodeSourceBytes(dir.Read("wide.cpp"));
             EXPECT_EQ(back.text, plain.out);
             EXPECT_EQ(back.form, platform::DecodeSourceBytes(form.bytes).form);
         }
     }},
};
INSTANTIATE_TEST_SUITE_P(Text, HostileCases, ::testing::ValuesIn(kTextCases), HostileCaseName);

}  // namespace
}  // namespace lumetra::testing
