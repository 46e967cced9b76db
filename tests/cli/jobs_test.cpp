// End-to-end tests of reproducible outputs (SOURCE_DATE_EPOCH) and of
// converting several files at once (-j).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "convert_fixture.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

// Fixture on top of ConvertFixture: its helpers run convert in dir_, using the data folder under
// dir_, and the Jobs fixture below reuses them unchanged.
class Reproducible : public testing::ConvertFixture {
  protected:
    // Every file below `folder` by its name, with its bytes.
    static std::map<std::string, std::string> Contents(const fs::path& folder) {
        // A std::map keeps the names sorted, so two results are equal under == only when they hold
        // the same regular files with the same bytes; folders are not recorded, so an extra empty
        // subfolder makes no difference.
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            if (e.is_regular_file()) {
                files[fs::relative(e.path(), folder).string()] = testing::ReadFile(e.path());
            }
        }
        return files;
    }
    // Puts "convert --to <format>" before the caller's arguments and adds
    // LUMETRA_DATA_DIR=dir_/data after the caller's environment entries; for example format "pdf"
    // and args {src} become {"convert", "--to", "pdf", src}. args is taken by value, so the insert
    // leaves the caller's vector as it was.
    testing::CliResult ConvertWith(const std::vector<std::string>& env, const std::string& format,
                                   std::vector<std::string> args) {
        args.insert(args.begin(), {"convert", "--to", format});
        std::vector<std::string> all = env;
        all.push_back("LUMETRA_DATA_DIR=" + (dir_ / "data").string());
        return testing::RunCli(args, dir_, all);
    }

    // Passed to the runs that must repeat; the same value in both runs of a test is what makes
    // their bytes comparable.
    static constexpr const char* kEpoch = "SOURCE_DATE_EPOCH=1700000000";
};

// Each format is converted twice into an emptied out folder, and the second run's files and bytes
// must equal the first's. The source carries a <%LongDate%> field, so whatever the program writes
// for it must repeat as well.
TEST_F(Reproducible, EveryFormatGivesTheSameBytesTwice) {
    const std::string source = Write("prog.cpp", "// <%LongDate%>\nint main() { return 1; }\n");
    for (const std::string format :
         {"html", "rtf", "pdf", "xls", "wk1", "wb1", "svg", "png", "jpg", "bmp"}) {
        std::map<std::string, std::string> first;
        for (int run = 0; run < 2; ++run) {
            // Emptying out before each run keeps files of the first run from being counted as
            // output of the second.
            fs::remove_all(dir_ / "out");
            fs::create_directories(dir_ / "out");
            // Runs a second apart would show a clock that leaks into the bytes.
            if (run == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            const auto r = ConvertWith({kEpoch}, format, {source, "-o", Path("out/")});
            ASSERT_EQ(r.status, 0) << format << ": " << r.err;
            if (run == 0) {
                first = Contents(dir_ / "out");
                // A first run with no output would make the later comparison pass on nothing, so
                // it must have written something.
                EXPECT_FALSE(first.empty()) << format;
            } else {
                EXPECT_EQ(Contents(dir_ / "out"), first) << format;
            }
        }
    }
}

// Two encrypted runs that differ in wall clock and time zone must give identical bytes. Then an
// unencrypted file's creation and modification dates, read with pdfinfo, must both be the moment
// kEpoch names, in UTC.
TEST_F(Reproducible, PdfDatesAndIdentifierComeFromTheEpoch) {
    const std::string source = Write("prog.cpp", "int main() { return 1; }\n");
    const std::string password = Write("pw.txt", "secret\n");
    std::string first;
    for (int run = 0; run < 2; ++run) {
        if (run == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        // A time zone of its own must not show either.
        const auto r = ConvertWith({kEpoch, run == 0 ? "TZ=UTC" : "TZ=Asia/Kolkata"}, "pdf",
                                   {"--encrypt", "128", "--user-password-file", password, source,
                                    "-o", Path("locked.pdf")});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string bytes = testing::ReadFile(Path("locked.pdf"));
        if (run == 0) first = bytes;
        EXPECT_EQ(bytes, first);
    }
    // The byte comparison above runs without pdfinfo; only the document information check below
    // needs it.
    LUMETRA_REQUIRE_TOOL("pdfinfo", "to read the files' document information");
    const auto plain = ConvertWith({kEpoch}, "pdf", {source, "-o", Path("plain.pdf")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // -isodates makes pdfinfo print dates in ISO 8601 form; the finds below match its output
    // including the exact column spacing after each label.
    const auto info = testing::RunProgram("pdfinfo", {"-isodates", Path("plain.pdf")}, dir_);
    EXPECT_NE(info.out.find("CreationDate:    2023-11-14T22:13:20Z"), std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("ModDate:         2023-11-14T22:13:20Z"), std::string::npos);
}

// Letters, a sign, a fraction, a leading space, exponent form and a number too large must each end
// the run with status 2 and no prog.pdf. The message must give the accepted range and echo the
// value in quotes.
TEST_F(Reproducible, InvalidEpochsAreRefused) {
    const std::string source = Write("prog.cpp", "int x;\n");
    for (const std::string value : {"abc", "-1", "1.5", " 1", "17e8", "253402300800"}) {
        const auto r = ConvertWith({"SOURCE_DATE_EPOCH=" + value}, "pdf", {source});
        EXPECT_EQ(r.status, 2) << value;
        // The largest value depends on the system clock's range.
        EXPECT_EQ(r.err.rfind("lumetra-cli: SOURCE_DATE_EPOCH needs a whole number of seconds "
                              "since 1970-01-01 UTC, from 0 to ",
                              0),
                  0u)
            << r.err;
        // Only the end of the message is checked against the value, since the upper bound in the
        // middle is not fixed.
        EXPECT_TRUE(r.err.ends_with(", not \"" + value + "\"\n")) << r.err;
        EXPECT_FALSE(fs::exists(Path("prog.pdf"))) << value;
    }
    // Unset and empty fix nothing; 0 and the year 2200 are dates.
    for (const std::string value : {"", "0", "7258118400"}) {
        const auto r = ConvertWith({"SOURCE_DATE_EPOCH=" + value}, "pdf", {source});
        EXPECT_EQ(r.status, 0) << value << r.err;
    }
}

// Same helpers as Reproducible, under its own name for the -j tests.
class Jobs : public Reproducible {};

// Six sources are converted with -j 1 and with -j 2 into separate folders, and each format must
// give the same files and bytes both ways. kEpoch is set for both runs, so a difference can only
// come from running two workers.
TEST_F(Jobs, TwoWorkersWriteTheBytesOfOne) {
    // Sources of different lengths, so the workers finish out of order.
    std::vector<std::string> sources;
    for (int i = 0; i < 6; ++i) {
        std::string text;
        // i % 3 == 0 picks sources 0 and 3 for 150 lines each; the other four get 5 lines, so s0
        // takes far longer than s1.
        for (int line = 0; line < (i % 3 == 0 ? 150 : 5); ++line) {
            text += "int f" + std::to_string(i) + "_" + std::to_string(line) +
                    "() { return \"s\"[0]; } // note\n";
        }
        sources.push_back(Write("s" + std::to_string(i) + ".cpp", text));
    }
    // HTML for the web is never cleaned, with any number of workers.
    const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
        {"pdf", {}}, {"png", {}}, {"xls", {}}, {"html", {}}, {"html", {"--html-fragment"}}};
    for (const auto& [format, extra] : runs) {
        std::map<std::string, std::string> outputs[2];
        for (int j = 1; j <= 2; ++j) {
            const fs::path out = dir_ / ("j" + std::to_string(j));
            fs::remove_all(out);
            fs::create_directories(out);
            // -o with a trailing slash names the output folder that gets one output per source.
            std::vector<std::string> args = {"-j", std::to_string(j), "-o", out.string() + "/"};
            args.insert(args.end(), extra.begin(), extra.end());
            args.insert(args.end(), sources.begin(), sources.end());
            const auto r = ConvertWith({kEpoch}, format, args);
            ASSERT_EQ(r.status, 0) << format << r.err;
            outputs[j - 1] = Contents(out);
        }
        EXPECT_EQ(outputs[0], outputs[1]) << format;
        // At least one file per source; a format may write more.
        EXPECT_GE(outputs[0].size(), sources.size()) << format;
    }
}

// The operands mix a good source with a missing file, an empty file, a folder, a source whose
// output path is taken by a folder, and a second good source. Runs with one, two and three workers
// must give the same status and the same stderr byte for byte, so messages stay in operand order.
// A failure earlier in the list must not stop other.<format> from being written.
TEST_F(Jobs, ErrorsStayPerFileAndInOrder) {
    const std::string good = Write("good.cpp", "int a;\n");
    const std::string empty = Write("empty.cpp", "");
    const std::string other = Write("other.cpp", "int b;\n");
    fs::create_directories(dir_ / "folder.cpp");
    // A source whose output cannot be written: its output name is a folder.
    const std::string blocked = Write("blocked.cpp", "int c;\n");
    fs::create_directories(dir_ / "blocked.pdf");
    const std::vector<std::string> files = {
        good, Path("missing.cpp"), empty, Path("folder.cpp"), blocked, other};
    for (const std::string format : {"pdf", "html"}) {
        testing::CliResult runs[3];
        for (int j = 1; j <= 3; ++j) {
            std::vector<std::string> args = {"-j", std::to_string(j)};
            args.insert(args.end(), files.begin(), files.end());
            runs[j - 1] = ConvertWith({}, format, args);
        }
        // Status 1 marks failures of single files, as opposed to the 2 of a refused command line
        // in the test below.
        EXPECT_EQ(runs[0].status, 1) << format;
        EXPECT_NE(runs[0].err.find("missing.cpp"), std::string::npos) << runs[0].err;
        EXPECT_NE(runs[0].err.find("empty.cpp"), std::string::npos) << runs[0].err;
        for (int j = 2; j <= 3; ++j) {
            EXPECT_EQ(runs[j - 1].status, runs[0].status) << format << " -j " << j;
            EXPECT_EQ(runs[j - 1].err, runs[0].err) << format << " -j " << j;
        }
        EXPECT_TRUE(fs::exists(Path("other." + format)));
    }
}

// Zero, 257, a letter, a negative and an empty value must each give status 2 and exactly this
// two-line message. 256, the upper end, is accepted in the --jobs= long spelling.
TEST_F(Jobs, CountsOutsideOneTo256AreRefused) {
    const std::string source = Write("prog.cpp", "int x;\n");
    for (const std::string value : {"0", "x", "-2", "257", ""}) {
        const auto r = ConvertWith({}, "html", {"-j", value, source});
        EXPECT_EQ(r.status, 2) << value;
        EXPECT_EQ(r.err, "lumetra-cli: -j needs a whole number from 1 to 256, not \"" + value +
                             "\"\nsee 'lumetra-cli convert --help'\n");
    }
    EXPECT_EQ(ConvertWith({}, "html", {"--jobs=256", source}).status, 0);
}

}  // namespace
}  // namespace lumetra
