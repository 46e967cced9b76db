// Runs of `lumetra-cli convert` started at the same time on one data folder:
// each run keeps its work files to itself, so every output holds its own
// source's text, every run succeeds, and nothing is left behind in the data
// folder or in $TMPDIR.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "run_cli.h"
#include "support/folder_test.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;
using testing::CliResult;
using testing::ReadFile;
using testing::RunCli;
using testing::RunProgram;

// Collects the path, relative to `folder`, of every file and subfolder beneath it at any depth, as
// a set so two listings compare regardless of iteration order; `folder` must exist or the iterator
// throws.
std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        names.insert(e.path().lexically_relative(folder).string());
    }
    return names;
}

// Each run gets a folder `runN` under `dir_` for its sources, outputs and working directory, while
// all runs share one data folder and one `tmp` folder; `SetUp` snapshots the data folder so
// `ExpectNothingLeftBehind` can compare against it after the runs.
class ConcurrentRuns : public testing::FolderTest {
  protected:
    static constexpr int kRuns = 5;

    void SetUp() override {
        // `tmp` must exist before the runs, because `TMPDIR` points there and `fs::is_empty`
        // throws on a missing path.
        fs::create_directories(dir_ / "tmp");
        // One data folder shared by every run, as an installed program has.
        testing::MakeTestDataFolder(dir_ / "data");
        // Taken after the data folder is built and before any run, so only changes made by the
        // runs show up.
        dataBefore_ = Listing(dir_ / "data");
    }

    // A source long enough that the runs overlap; its marker names it.
    std::string Source(int i) {
        // This folder is also the working directory `RunTogether` gives run `i`, so `Source(i)`
        // must be called before running; e.g. `Source(2)` writes `run2/source2.cpp`, whose lines
        // run from `int markerc_0 = 0;` to `int markerc_399 = 399;`.
        const fs::path folder = dir_ / ("run" + std::to_string(i));
        fs::create_directories(folder);
        std::string text;
        for (int line = 0; line < 400; ++line) {
            text += "int " + Marker(i) + "_" + std::to_string(line) + " = " + std::to_string(line) +
                    ";\n";
        }
        const fs::path p = folder / ("source" + std::to_string(i) + ".cpp");
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // i=0 gives "markera", i=7 gives "markerh"; all markers have the same length and differ in
    // their last letter, so none is found inside another.
    static std::string Marker(int i) { return "marker" + std::string(1, char('a' + i)); }

    // Starts every command line at once and waits for all of them.
    std::vector<CliResult> RunTogether(const std::vector<std::vector<std::string>>& runs) {
        // Sized before the threads start, so each thread writes only its own slot and no lock is
        // needed; the lambda's reference captures stay valid because every thread is joined before
        // returning.
        std::vector<CliResult> results(runs.size());
        std::vector<std::thread> threads;
        const std::vector<std::string> env = {"LUMETRA_DATA_DIR=" + (dir_ / "data").string(),
                                              "TMPDIR=" + (dir_ / "tmp").string()};
        for (size_t i = 0; i < runs.size(); ++i) {
            threads.emplace_back([&, i] {
                // The working folder follows the command line's index, not its sources': in the
                // batch test run b works in `runb`, while its sources sit in `run2b` and
                // `run2b+1`.
                const fs::path work = dir_ / ("run" + std::to_string(i));
                results[i] = RunCli(runs[i], work, env);
            });
        }
        for (std::thread& t : threads) t.join();
        return results;
    }

    void ExpectNothingLeftBehind() {
        // Only names are compared: nothing may be added to or removed from the data folder, but
        // changed contents would pass.
        EXPECT_EQ(Listing(dir_ / "data"), dataBefore_);
        EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
    }

    std::set<std::string> dataBefore_;
};

TEST_F(ConcurrentRuns, PdfRunsEachWriteTheirOwnText) {
    LUMETRA_REQUIRE_TOOL("pdftotext", "to read each run's text back");
    std::vector<std::vector<std::string>> runs;
    std::vector<std::string> outputs;
    for (int i = 0; i < kRuns; ++i) {
        const std::string src = Source(i);
        // Expected beside the source with the format's extension, e.g. `run0/source0.pdf`.
        outputs.push_back(fs::path(src).replace_extension(".pdf").string());
        runs.push_back({"convert", "--to", "pdf", src});
    }
    const std::vector<CliResult> results = RunTogether(runs);
    for (int i = 0; i < kRuns; ++i) {
        SCOPED_TRACE(outputs[i]);
        EXPECT_EQ(results[i].status, 0) << results[i].err;
        // Exit status 0 is not enough: any warning on stderr also fails the run.
        EXPECT_EQ(results[i].err, "");
        const fs::path work = dir_ / ("run" + std::to_string(i));
        // With "-" as output, pdftotext writes the text to standard output, read here as
        // `text.out`.
        const CliResult text = RunProgram("pdftotext", {outputs[i], "-"}, work);
        ASSERT_EQ(text.status, 0) << text.err;
        // The first and last of the 400 lines must both be present, so the whole source reached
        // this run's output.
        EXPECT_NE(text.out.find(Marker(i) + "_0 = 0;"), std::string::npos);
        EXPECT_NE(text.out.find(Marker(i) + "_399 = 399;"), std::string::npos);
        // Any other run's marker here would mean two runs shared a work file.
        for (int j = 0; j < kRuns; ++j) {
            if (j != i) {
                EXPECT_EQ(text.out.find(Marker(j)), std::string::npos) << Marker(j);
            }
        }
    }
    ExpectNothingLeftBehind();
}

TEST_F(ConcurrentRuns, CleanedHtmlRunsEachWriteTheirOwnText) {
    // The cleaner is looked for in the data folder; without it the HTML runs would not be cleaned.
    if (!fs::exists(dir_ / "data" / "tidy")) GTEST_SKIP() << "no HTML cleaner in this build";
    std::vector<std::vector<std::string>> runs;
    std::vector<std::string> outputs;
    for (int i = 0; i < kRuns; ++i) {
        const std::string src = Source(i);
        outputs.push_back(fs::path(src).replace_extension(".html").string());
        runs.push_back({"convert", "--to", "html", src});
    }
    const std::vector<CliResult> results = RunTogether(runs);
    for (int i = 0; i < kRuns; ++i) {
        SCOPED_TRACE(outputs[i]);
        // A run whose report another run took would warn on stderr.
        EXPECT_EQ(results[i].status, 0) << results[i].err;
        EXPECT_EQ(results[i].err, "");
        const std::string page = ReadFile(outputs[i]);
        // `rfind` from position 0 only matches at the start, so this checks that the page begins
        // with the doctype the cleaner writes.
        EXPECT_EQ(page.rfind("<!DOCTYPE", 0), 0u) << "not cleaned";
        EXPECT_NE(page.find(Marker(i) + "_399"), std::string::npos);
        for (int j = 0; j < kRuns; ++j) {
            if (j != i) {
                EXPECT_EQ(page.find(Marker(j)), std::string::npos) << Marker(j);
            }
        }
    }
    ExpectNothingLeftBehind();
}

TEST_F(ConcurrentRuns, BatchesOfPdfAndHtmlSideBySide) {
    LUMETRA_REQUIRE_TOOL("pdftotext", "to read each run's text back");
    // Two batches per format, each of two files, all four runs at once.
    std::vector<std::vector<std::string>> runs;
    // Even b converts to PDF and odd b to HTML; b=1, for instance, converts sources 2 and 3 to
    // HTML, for eight sources in all.
    for (int b = 0; b < 4; ++b) {
        runs.push_back(
            {"convert", "--to", b % 2 == 0 ? "pdf" : "html", Source(2 * b), Source(2 * b + 1)});
    }
    const std::vector<CliResult> results = RunTogether(runs);
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(results[b].status, 0) << results[b].err;
        EXPECT_EQ(results[b].err, "");
        for (int i : {2 * b, 2 * b + 1}) {
            const fs::path work = dir_ / ("run" + std::to_string(i));
            const fs::path src = work / ("source" + std::to_string(i) + ".cpp");
            std::string text;
            if (b % 2 == 0) {
                const CliResult r = RunProgram(
                    "pdftotext", {fs::path(src).replace_extension(".pdf").string(), "-"}, work);
                text = r.out;
            } else {
                text = ReadFile(fs::path(src).replace_extension(".html"));
            }
            EXPECT_NE(text.find(Marker(i) + "_399"), std::string::npos) << src;
            // Checked against all eight sources' markers, across both formats' batches.
            for (int j = 0; j < 8; ++j) {
                if (j != i) {
                    EXPECT_EQ(text.find(Marker(j)), std::string::npos) << src << Marker(j);
                }
            }
        }
    }
    ExpectNothingLeftBehind();
}

}  // namespace
}  // namespace lumetra
