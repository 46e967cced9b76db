// Rows of the hostile-case table: careless and hostile inputs (settings that
// leave no room for text, sources full of control characters, settings
// files that are garbage, a home that cannot be written) give valid output
// or a clear message, never something silent.

#include <regex>

#include "hostile_case.h"

namespace lumetra::testing {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Raw control characters of `bytes`: C0 codes but the line ends (tabs too:
// no output here has one), DEL, and C1 codes written as UTF-8.
std::string RawControls(const std::string& bytes) {
    std::string found;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const bool c1 = b == 0xC2 && i + 1 < bytes.size() &&
                        static_cast<unsigned char>(bytes[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(bytes[i + 1]) <= 0x9F;
        if ((b < 0x20 && b != '\r' && b != '\n') || b == 0x7F || c1) {
            found += "[" + std::to_string(b) + " at " + std::to_string(i) + "]";
        }
    }
    return found;
}

// A comment holding the C0 codes SOH, ESC (a terminal's clear screen), VT,
// FF and FS, DEL, the C1 code CSI as UTF-8 and a byte Windows-1252 leaves
// undefined (a C1 code too), and what every output shows of it.
const std::string kControls =
    "int a; // 1\x01 2\x1b[2J 3\x0b 4\x0c 5\x1c 6\x7f 7\xc2\x9b 8\x9d end\n";
const std::string kShown = "int a; // 1^A 2^[[2J 3^K 4^L 5^\\ 6^? 7M-^[ 8M-^] end\n";

// The picture formats draw a control character exactly as its shown form
// written out: the same bytes come out of both sources.
void ExpectDrawnAsShown(const HostileFolder& dir, const std::string& format) {
    dir.Write("raw/x.cpp", kControls);
    dir.Write("shown/x.cpp", kShown);
    for (const char* folder : {"raw", "shown"}) {
        const CliResult r = dir.Cli({"convert", "--to", format, std::string(folder) + "/x.cpp"},
                                    {"SOURCE_DATE_EPOCH=1700000000"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // One page, x1.png, x1.svg, ...
    const std::string page = "x1." + format;
    EXPECT_FALSE(fs::exists(dir / ("raw/x2." + format)));
    ASSERT_TRUE(fs::exists(dir / ("raw/" + page)));
    // Pictures are compared whole; their bytes would only flood the log.
    EXPECT_TRUE(dir.Read("raw/" + page) == dir.Read("shown/" + page))
        << page << " of the control characters differs from that of their shown form";
}

// Runs lumetra-cli copied into `install/bin` beside a copy of the shipped
// data folder that its user cannot write, as an installed copy is, with
// HOME `home` and no LUMETRA_DATA_DIR; as an ordinary user when the tests
// run as root, whom no permission stops.
CliResult RunInstalled(const HostileFolder& dir, const std::string& home,
                       const std::vector<std::string>& args) {
    const fs::path bin = dir / "install/bin";
    if (!fs::exists(bin / "lumetra-cli")) {
        fs::create_directories(bin);
        fs::copy_file(fs::path(LUMETRA_BIN_DIR) / "lumetra-cli", bin / "lumetra-cli");
        fs::copy(fs::path(LUMETRA_BIN_DIR) / "data", bin / "data",
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        for (const auto& entry : fs::recursive_directory_iterator(dir / "install")) {
            if (!entry.is_symlink()) {
                fs::permissions(entry.path(), fs::perms::owner_all | fs::perms::group_read |
                                                  fs::perms::group_exec | fs::perms::others_read |
                                                  fs::perms::others_exec);
            }
        }
        // Everything the run reads, from the row's folder down, may be read.
        for (const std::string& folder : {dir.Path(), dir / "install", bin.string()}) {
            fs::permissions(folder, fs::perms::all);
        }
        fs::permissions(bin / "data", fs::perms::owner_read | fs::perms::owner_exec |
                                          fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    }
    std::vector<std::string> command = {"-u", "LUMETRA_DATA_DIR", "HOME=" + home,
                                        (bin / "lumetra-cli").string()};
    command.insert(command.end(), args.begin(), args.end());
    if (!RunningAsRoot()) return dir.Run("env", command);
    command.insert(command.begin(),
                   {"--reuid=65534", "--regid=65534", "--clear-groups", "--", "env"});
    return dir.Run("setpriv", command);
}

const HostileCase kInputCases[] = {
    // A text area narrower than a character or lower than a line gave a
    // page per character, thousands of files from a small source.
    {"ATextAreaOptionThatHoldsNoLineIsRefused",
     [](const HostileFolder& dir) {
         dir.Write("a.cpp", "int a;\n");
         const struct {
             std::vector<std::string> options;
             const char* named;
         } cases[] = {
             {{"--text-width", "1", "--text-height", "1"}, "--text-width"},
             {{"--text-height", "1"}, "--text-height"},
             {{"--text-width=24"}, "--text-width"},
         };
         for (const char* format : {"pdf", "png", "svg", "xls"}) {
             for (const auto& c : cases) {
                 std::vector<std::string> args = {"convert", "--to", format, "-o", "out/"};
                 args.insert(args.end(), c.options.begin(), c.options.end());
                 args.push_back("a.cpp");
                 fs::create_directories(dir / "out");
                 const CliResult r = dir.Cli(args);
                 SCOPED_TRACE(std::string(format) + " " + c.options[0]);
                 EXPECT_EQ(r.status, 2) << r.err;
                 EXPECT_EQ(r.err.rfind(std::string("lumetra-cli: ") + c.named +
                                           " needs a whole number of pixels from ",
                                       0),
                           0u)
                     << r.err;
                 EXPECT_TRUE(Contains(r.err, "the text area starts 25 pixels")) << r.err;
                 EXPECT_TRUE(FilesStartingWith(dir / "out", "").empty());
             }
         }
         EXPECT_TRUE(dir.Leftovers().empty());
     }},
    {"ATextAreaInOptionsIniThatHoldsNoLineIsRefused",
     [](const HostileFolder& dir) {
         dir.Write("a.cpp", "int a;\n");
         const std::string options = dir / "data/Options.ini";
         for (const char* setting :
              {"PDF Page Width=-5", "PDF Page Height=0", "PDF Page Width=1"}) {
             dir.Write("data/Options.ini", std::string("[General]\n") + setting + "\n");
             const std::string key(setting, std::string_view(setting).find('='));
             const std::string value(std::string_view(setting).substr(key.size() + 1));
             for (const char* format : {"pdf", "png", "wk1"}) {
                 SCOPED_TRACE(std::string(format) + " " + setting);
                 fs::create_directories(dir / "out");
                 const CliResult r = dir.Cli({"convert", "--to", format, "-o", "out/", "a.cpp"});
                 EXPECT_NE(r.status, 0);
                 EXPECT_TRUE(Contains(r.err, key + " of \"" + options + "\" [General] is " + value +
                                                 ", too small for one line of text"))
                     << r.err;
                 EXPECT_TRUE(FilesStartingWith(dir / "out", "").empty());
             }
         }
         EXPECT_TRUE(dir.Leftovers().empty());
     }},

    // Control characters were written raw: invalid HTML and SVG, nothing
    // drawn in a PDF, a '?' in a spreadsheet.
    {"ControlCharactersLeaveEveryHtmlValidAndVisible",
     [](const HostileFolder& dir) {
         dir.Write("c.cpp", kControls);
         const struct {
             const char* name;
             std::vector<std::string> options;
             bool whole;  // a page the readers take without complaint
         } cases[] = {
             {"cleaned", {}, true},
             {"as exported", {"--no-clean"}, false},
             {"fragment", {"--html-fragment"}, false},
             {"classes", {"--html-css"}, true},
         };
         for (const auto& c : cases) {
             SCOPED_TRACE(c.name);
             std::vector<std::string> args = {"convert", "--to", "html", "-o", "c.html"};
             args.insert(args.end(), c.options.begin(), c.options.end());
             args.push_back("c.cpp");
             const CliResult r = dir.Cli(args);
             ASSERT_EQ(r.status, 0) << r.err;
             const std::string page = dir.Read("c.html");
             EXPECT_EQ(RawControls(page), "");
             // The shown forms, as HTML text (blanks as &nbsp; or not).
             const std::string text = std::regex_replace(page, std::regex("&nbsp;"), " ");
             EXPECT_TRUE(Contains(text, "1^A 2^[[2J 3^K 4^L 5^\\ 6^? 7M-^[ 8M-^] end")) << page;
             const CliResult lint = dir.Run("xmllint", {"--html", "--noout", "c.html"});
             EXPECT_FALSE(Contains(lint.err, "Invalid char")) << lint.err;
             if (c.whole) {
                 EXPECT_EQ(lint.err, "");
             }
             const CliResult tidy = dir.Run("tidy", {"-e", "-q", "c.html"});
             EXPECT_FALSE(Contains(tidy.err, "invalid character")) << tidy.err;
             EXPECT_FALSE(Contains(tidy.err, "control")) << tidy.err;
         }
     }},
    {"ControlCharactersAreShownInRtfPdfSvgAndSpreadsheets",
     [](const HostileFolder& dir) {
         dir.Write("c.cpp", kControls);
         const std::string shown = "1^A 2^[[2J 3^K 4^L 5^\\ 6^? 7M-^[ 8M-^] end";
         for (const char* format : {"rtf", "pdf", "svg", "xls", "wk1", "wb1"}) {
             const CliResult r = dir.Cli({"convert", "--to", format, "c.cpp"});
             ASSERT_EQ(r.status, 0) << format << ": " << r.err;
             // All of the text fits the code pages of the spreadsheets.
             EXPECT_EQ(r.err, "") << format;
         }
         const std::string rtf = dir.Read("c.rtf");
         EXPECT_EQ(RawControls(rtf), "");
         EXPECT_TRUE(Contains(rtf, "1^A 2^[[2J 3^K 4^L 5^\\\\ 6^? 7M-^[ 8M-^] end")) << rtf;
         // One line, as in the source: VT no longer breaks it.
         const CliResult pdf = dir.Run("pdftotext", {"c.pdf", "-"});
         EXPECT_TRUE(Contains(pdf.out, "int a; // " + shown + "\n")) << pdf.out;
         EXPECT_EQ(RawControls(pdf.out.substr(0, pdf.out.rfind('\f'))), "");
         const CliResult svg = dir.Run("xmllint", {"--noout", "c1.svg"});
         EXPECT_EQ(svg.status, 0) << svg.err;
         EXPECT_TRUE(Contains(dir.Read("c1.svg"), "7M-^[ 8M-^] end")) << dir.Read("c1.svg");
         if (HavePythonModule("xlrd")) {
             const CliResult xls = dir.Run(
                 kSystemPython,
                 {std::string(LUMETRA_SOURCE_DIR) + "/tests/cli/read_sheet.py", "xlrd", "c.xls"});
             EXPECT_TRUE(Contains(xls.out, shown)) << xls.out << xls.err;
         }
         if (HaveTool("ssconvert")) {
             for (const char* sheet : {"c.wk1", "c.wb1"}) {
                 const std::string csv = std::string(sheet) + ".csv";
                 const CliResult converted = dir.Run("ssconvert", {sheet, csv});
                 ASSERT_EQ(converted.status, 0) << converted.err;
                 EXPECT_TRUE(Contains(dir.Read(csv), shown)) << sheet << ": " << dir.Read(csv);
             }
         }
     }},
    {"ControlCharactersAreDrawnAsTheirShownForm",
     [](const HostileFolder& dir) {
         for (const char* format : {"png", "bmp", "jpg", "svg"}) {
             SCOPED_TRACE(format);
             ExpectDrawnAsShown(dir, format);
         }
     }},

    // One range, the right one, in both messages.
    {"ATabSizeOutOfRangeNamesOneRange",
     [](const HostileFolder& dir) {
         dir.Write("a.cpp", "\tint a;\n");
         for (const char* size : {"0", "33"}) {
             const CliResult r = dir.Cli({"convert", "--to", "pdf", "--tab-size", size, "a.cpp"});
             EXPECT_EQ(r.status, 2);
             EXPECT_EQ(r.err, std::string("lumetra-cli: --tab-size needs a whole number from 1 to "
                                          "32, not \"") +
                                  size + "\"\nsee 'lumetra-cli convert --help'\n");
         }
         EXPECT_FALSE(fs::exists(dir / "a.pdf"));
     }},

    // Settings files that are garbage were read as their defaults in
    // silence.
    {"AGarbageValueOfOptionsIniIsWarnedOfOnce",
     [](const HostileFolder& dir) {
         dir.Write("a.cpp", "int a;\n");
         dir.Write("b.cpp", "int b;\n");
         dir.Write("data/Options.ini", "[General]\nPDF Page Width=wide\n");
         fs::create_directories(dir / "out");
         const CliResult r =
             dir.Cli({"convert", "--to", "pdf", "-j", "2", "-o", "out/", "a.cpp", "b.cpp"});
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_EQ(r.err, "lumetra-cli: warning: \"" + (dir / "data/Options.ini") +
                              "\", [General] PDF Page Width: \"wide\" is not a whole number; 750 "
                              "is used instead\n");
         EXPECT_EQ(FilesStartingWith(dir / "out", ""),
                   (std::vector<std::string>{"a.pdf", "b.pdf"}));
     }},
    {"AGarbageIndentConfigurationIsWarnedOf",
     [](const HostileFolder& dir) {
         if (!fs::exists(dir / "data/GC.exe")) GTEST_SKIP() << "no formatter in this build";
         const std::string config = dir / "data/config/cpp/standard.ini";
         const std::string source = "int main(){if(1){return 0;}}\n";
         const struct {
             const char* name;
             std::string content;
             std::string what;
         } cases[] = {
             {"not text", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "it is not text"},
             {"text of another kind", "\n  colour = blue\n", "its first line is \"colour = blue\""},
             {"empty", "", "it is empty"},
         };
         for (const auto& c : cases) {
             SCOPED_TRACE(c.name);
             dir.Write("data/config/cpp/standard.ini", c.content);
             dir.Write("a.cpp", source);
             dir.Write("b.cpp", source);
             const std::string warning = "lumetra-cli: warning: the indent configuration \"" +
                                         config + "\" sets no formatter option (" + c.what +
                                         "); the formatter indents in its own default style\n";
             const CliResult one = dir.Cli({"indent", "a.cpp"});
             EXPECT_EQ(one.status, 0) << one.err;
             EXPECT_EQ(one.err, warning);
             // Once for a run over several files.
             const CliResult list = dir.Cli({"indent", "-i", "a.cpp", "b.cpp"});
             EXPECT_EQ(list.status, 0) << list.err;
             EXPECT_EQ(list.err, warning);
         }
     }},

    // Without a home to keep its own data folder in, a command that only
    // reads went wrong all the same.
    {"AHomeThatCannotBeWrittenStopsOnlyWhatWritesTheDataFolder",
     [](const HostileFolder& dir) {
         const std::string home = dir / "readonly-home";
         fs::create_directories(home);
         fs::permissions(home, fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
         const std::string source = dir.Write("a.cpp", "int a;\n");
         fs::permissions(source, fs::perms::all);
         const CliResult cat = RunInstalled(dir, home, {"cat", "--color", "never", source});
         EXPECT_EQ(cat.status, 0) << cat.err;
         EXPECT_EQ(cat.out, "int a;\n");
         EXPECT_EQ(cat.err, "");
         // Indenting one file needs nothing of the data folder but to read
         // it: its work files are the run's own, under TMPDIR.
         if (!fs::exists(fs::path(LUMETRA_BIN_DIR) / "data/GC.exe")) return;
         fs::permissions(dir / "tmp", fs::perms::all | fs::perms::sticky_bit);
         const CliResult indent = RunInstalled(dir, home, {"indent", source});
         EXPECT_EQ(indent.status, 0) << indent.err;
         EXPECT_EQ(indent.out, "int a;\n");
         EXPECT_EQ(indent.err, "");
         EXPECT_FALSE(fs::exists(home + "/.local"));
     }},
    {"ADataFolderNamedByAFileSaysWhatItIs",
     [](const HostileFolder& dir) {
         const std::string file = dir.Write("not-a-folder", "");
         const std::string source = dir.Write("a.cpp", "int a;\n");
         const CliResult r =
             dir.Run("env", {"LUMETRA_DATA_DIR=" + file,
                             std::string(LUMETRA_BIN_DIR) + "/lumetra-cli", "cat", source});
         EXPECT_EQ(r.status, 1);
         EXPECT_EQ(r.err, "lumetra-cli: The data folder \"" + file +
                              "\" named by LUMETRA_DATA_DIR is a file, not a folder\n");
     }},
};
INSTANTIATE_TEST_SUITE_P(Inputs, HostileCases, ::testing::ValuesIn(kInputCases), HostileCaseName);

}  // namespace
}  // namespace lumetra::testing
