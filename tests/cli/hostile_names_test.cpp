// File names a careless or hostile user may give, through real processes and
// the real cleaner and formatter: a name is always text and always a file,
// never markup and never an option of another program.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_cli.h"
#include "support/temp_dir.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;
using testing::CliResult;
using testing::ReadFile;
using testing::RunCliIn;
using testing::RunProgram;
using testing::TempDir;

const char* const kSource = "int main() { return 0; }\n";

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string Joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) text += a + " ";
    return text;
}

// The cleaner writes lower-case tags and a document type; the exporter's
// own page has neither.
bool WasCleaned(const std::string& page) {
    return page.starts_with("<!DOCTYPE html>") && page.find("<Html>") == std::string::npos;
}

// What an HTML parser makes of the page: the result of an XPath expression.
std::string XPath(const fs::path& page, const std::string& expression, const fs::path& workDir) {
    const CliResult r = RunProgram(
        "xmllint", {"--html", "--nowarning", "--xpath", expression, page.string()}, workDir);
    std::string out = r.out;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(HostileNames, AFileNameIsTheTitleTextNeverMarkup) {
    TempDir dir;
    const std::string name = "<img src=x onerror=alert(1)>&amp <b>x.cpp";
    WriteFile(dir / name, kSource);
    struct Case {
        std::vector<std::string> args;
        fs::path page;
    };
    const std::vector<Case> cases = {
        {{"convert", "--to", "html", "-o", "page.html", name}, dir / "page.html"},
        // Beside the source, under the source's name.
        {{"convert", "--to", "html", name}, dir / "<img src=x onerror=alert(1)>&amp <b>x.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const CliResult r = RunCliIn(dir.Path(), c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string page = ReadFile(c.page);
        ASSERT_TRUE(WasCleaned(page)) << page;
        // The parsed page has no element the name spelled, and its title
        // reads back as the name.
        EXPECT_EQ(XPath(c.page, "count(//img)", dir.Path()), "0");
        EXPECT_EQ(XPath(c.page, "string(/html/head/title)", dir.Path()), name);
        EXPECT_EQ(page.find("<img"), std::string::npos);
    }
}

TEST(HostileNames, AnOutputNameStartingWithADashIsStillCleaned) {
    TempDir dir;
    WriteFile(dir / "a.cpp", kSource);
    WriteFile(dir / "-x.cpp", kSource);
    fs::create_directories(dir / "-out");
    struct Case {
        std::vector<std::string> args;
        fs::path page;
    };
    const std::vector<Case> cases = {
        {{"convert", "--to", "html", "-o", "-page.html", "a.cpp"}, dir / "-page.html"},
        {{"convert", "--to", "html", "--output=-other.html", "a.cpp"}, dir / "-other.html"},
        // A source named like an option, exported beside itself.
        {{"convert", "--to", "html", "--", "-x.cpp"}, dir / "-x.html"},
        // Several sources into a folder whose name starts with '-'.
        {{"convert", "--to", "html", "-o", "-out/", "a.cpp", "--", "-x.cpp"}, dir / "-out/-x.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        fs::remove(c.page);
        const CliResult r = RunCliIn(dir.Path(), c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string page = ReadFile(c.page);
        EXPECT_TRUE(WasCleaned(page)) << page;
        EXPECT_NE(page.find("main"), std::string::npos);
    }
}

TEST(HostileNames, ASourceStartingWithADashIsIndentedInPlace) {
    TempDir dir;
    const std::string ugly = "int  main( ){return 0;}\n";
    WriteFile(dir / "plain.cpp", ugly);
    const std::string indented = RunCliIn(dir.Path(), {"indent", "plain.cpp"}).out;
    ASSERT_NE(indented, ugly);
    ASSERT_NE(indented, "");
    struct Case {
        std::vector<std::string> args;
        fs::path file;
    };
    const std::vector<Case> cases = {
        {{"indent", "--in-place", "--", "-x.cpp"}, dir / "-x.cpp"},
        {{"indent", "-o", "-out.cpp", "--", "-y.cpp"}, dir / "-out.cpp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        WriteFile(dir / "-x.cpp", ugly);
        WriteFile(dir / "-y.cpp", ugly);
        const CliResult r = RunCliIn(dir.Path(), c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFile(c.file), indented);
    }
    // The formatter itself, given a relative file glued to its switch,
    // formats it as it formats any other name.
    WriteFile(dir / "-z.cpp", ugly);
    WriteFile(dir / "z.cpp", ugly);
    const std::string gc = std::string(LUMETRA_BIN_DIR) + "/data/GC.exe";
    for (const char* arg : {"-file--z.cpp", "-file-z.cpp"}) {
        const CliResult r = RunProgram(gc, {arg}, dir.Path(), {}, dir.Path());
        ASSERT_EQ(r.status, 0) << r.err;
    }
    EXPECT_NE(ReadFile(dir / "z.cpp"), ugly);
    EXPECT_EQ(ReadFile(dir / "-z.cpp"), ReadFile(dir / "z.cpp"));
}

}  // namespace
}  // namespace lumetra
