// The formatter's option file and command lines, and the two runs of the
// formatter (the open file, the list) with the real GC.exe.

#include "app/indent/formatter_config.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "export/memo.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace lumetra::app {
namespace {

namespace fs = std::filesystem;
using lumetra::testing::TempDir;

// Writes the INI text into a fresh temporary folder and returns the option text built from it; an
// empty text still creates an empty file.
std::string ConfigOf(const std::string& iniText) {
    TempDir dir;
    std::ofstream(dir / "c.ini", std::ios::binary) << iniText;
    return BuildFormatterConfig(platform::IniFile(dir / "c.ini"));
}

TEST(BuildFormatterConfig, WritesTheOptionLinesByteForByte) {
    struct Case {
        const char* what;
        std::string ini;
        std::string cfg;
    };
    // Each INI section becomes one CRLF-ended line after a leading empty line. The line is '-' and
    // the section name, followed by the bare value for numeric, "1" or a "-no-" prefix for
    // boolean, and a quoted value for any other type. Editor Type is compared with case, so
    // "Boolean" counts as text. An empty value falls back to Default Value, and a section with
    // neither is left out. A Categories section in any case is skipped, and names and values are
    // trimmed. Files with no option lines give "".
    const Case cases[] = {
        {"numeric", "[S]\nEditor Type=numeric\nValue=4\n", "\r\n-S4\r\n"},
        {"boolean 1", "[S]\nEditor Type=boolean\nValue=1\n", "\r\n-S1\r\n"},
        {"boolean 0", "[S]\nEditor Type=boolean\nValue=0\n", "\r\n-no-S0\r\n"},
        {"capital B is text", "[S]\nEditor Type=Boolean\nValue=0\n", "\r\n-S\"0\"\r\n"},
        {"text from its default", "[S]\nEditor Type=text\nValue=\nDefault Value=abc\n",
         "\r\n-S\"abc\"\r\n"},
        {"no value at all", "[S]\nEditor Type=text\nValue=\nDefault Value=\n", ""},
        {"only categories", "[Categories]\n0=Indentation\n", ""},
        {"categories in any case", "[categories]\n0=x\n[S]\nEditor Type=numeric\nValue=-2\n",
         "\r\n-S-2\r\n"},
        {"trimmed", "[ S ]\nEditor Type=numeric\nValue= 8 \n", "\r\n-S8\r\n"},
        {"in file order",
         "[B]\nEditor Type=boolean\nValue=1\n[A]\nEditor Type=text\nValue=Allman\n"
         "[C]\nEditor Type=numeric\nDefault Value=80\n",
         "\r\n-B1\r\n-A\"Allman\"\r\n-C80\r\n"},
        {"missing file", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ConfigOf(c.ini), c.cfg) << c.what;
}

TEST(BuildFormatterConfig, RefusesSectionsTheFormatterReadsAsItsSwitches) {
    struct Case {
        std::string section;
        std::string type;
        std::string value;
    };
    // Each section name, once prefixed with '-' and followed by its value, would begin with one of
    // the formatter's switches, such as -file-, -in_cfg- or -bak-, or with "--".
    // BuildFormatterConfig must throw EConfigOption for each of them.
    const Case cases[] = {
        {"file-", "text", "/etc/passwd"}, {"file", "numeric", "-/x.cpp"},
        {"in_cfg-", "text", "/x.cfg"},    {"bak-", "numeric", "1"},
        {"bak", "numeric", "-"},          {"-IndentWidth", "numeric", "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        TempDir dir;
        const std::string ini = dir / "c.ini";
        std::ofstream(ini, std::ios::binary)
            << "[IndentWidth]\nEditor Type=numeric\nValue=4\n[" << c.section
            << "]\nEditor Type=" << c.type << "\nValue=" << c.value << "\n";
        try {
            BuildFormatterConfig(platform::IniFile(ini));
            ADD_FAILURE() << "not refused";
        } catch (const EConfigOption& e) {
            const std::string what = e.what();
            // The message must name the INI file in double quotes and the section in brackets, so
            // the user can find the entry.
            EXPECT_NE(what.find("\"" + ini + "\""), std::string::npos) << what;
            EXPECT_NE(what.find("[" + c.section + "]"), std::string::npos) << what;
        }
    }
    // Names that only resemble a switch are options like any other.
    EXPECT_EQ(ConfigOf("[files]\nEditor Type=numeric\nValue=2\n[bak]\nEditor Type=boolean\n"
                       "Value=0\n"),
              "\r\n-files2\r\n-no-bak0\r\n");
}

TEST(MessagesForUser, NameTheIniSectionAndTheUsersFile) {
    const std::vector<std::string> sections{"", "IndentWidth", "ColumnLimit"};
    // Messages about lines of the .cfg are mapped back to INI sections by subtracting the offset:
    // with offset 1, c.cfg:3 gives sections[2], ColumnLimit, while c.cfg:1 gives the empty entry
    // and is kept as written. The work file's path is replaced by the user's file name.
    EXPECT_EQ(MessagesForUser("GC.exe: /d/c.cfg:3: ColumnLimit refused: 0 is out of range\n"
                              "GC.exe: /d/c.cfg:1: odd\n"
                              "GC.exe: /d/Indent.cpp: lines 1-9 left as they were\n",
                              "/d/c.cfg", "/d/c.ini", sections, 1, "/d/Indent.cpp", "/w/a.cpp"),
              "GC.exe: configuration \"/d/c.ini\", section [ColumnLimit]: ColumnLimit refused: 0 "
              "is out of range\n"
              "GC.exe: /d/c.cfg:1: odd\n"
              "GC.exe: /w/a.cpp: lines 1-9 left as they were\n");
    // A list run: the option lines follow -bak- and the file lines.
    EXPECT_EQ(MessagesForUser("GC.exe: /d/c.cfg:5: x\nGC.exe: /d/c.cfg:9: y\n", "/d/c.cfg",
                              "/d/c.ini", sections, 3),
              "GC.exe: configuration \"/d/c.ini\", section [ColumnLimit]: x\n"
              "GC.exe: /d/c.cfg:9: y\n");
}

TEST(ListFormatterConfig, PutsTheBackupAndTheFilesOnTopLastFileFirst) {
    // The backup switch comes first, then one space-indented file line per file in reverse order,
    // then the option text unchanged.
    EXPECT_EQ(ListFormatterConfig("\r\n-S4\r\n", {"/w/a.cpp", "/w/b.cpp"}),
              "-bak-\r\n -file-\"/w/b.cpp\"\r\n -file-\"/w/a.cpp\"\r\n\r\n-S4\r\n");
    // An empty option file: only the backup and the file lines.
    EXPECT_EQ(ListFormatterConfig("", {"/w/a.cpp"}), "-bak-\r\n -file-\"/w/a.cpp\"\r\n");
    // An empty list: the backup line, then the option file's lines.
    EXPECT_EQ(ListFormatterConfig("\r\n-S4\r\n", {}), "-bak-\r\n\r\n-S4\r\n");
}

TEST(FormatterCommandLines, QuoteEveryPath) {
    // Every path is quoted, and GC.exe is appended to the folder without doubling a trailing
    // slash: "/opt/l/data/" and "/d" both end in "/GC.exe".
    EXPECT_EQ(SingleFileFormatterCommandLine("/opt/l/data/", "/opt/l/data/Indent.cpp",
                                             "/opt/l/data/config/cpp/gnu.cfg"),
              R"("/opt/l/data/GC.exe" -file-"/opt/l/data/Indent.cpp")"
              R"( -in_cfg-"/opt/l/data/config/cpp/gnu.cfg")");
    EXPECT_EQ(ListFormatterCommandLine("/d", "/d/config/cpp/a b.cfg"),
              R"("/d/GC.exe" -in_cfg-"/d/config/cpp/a b.cfg")");
    // A quote or a trailing backslash in a path cannot end the argument.
    const auto args = platform::SplitCommandLine(
        SingleFileFormatterCommandLine("/d\\", "/w/x\" -o \"y\\", "/c/s.cfg"));
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], "/d\\/GC.exe");
    EXPECT_EQ(args[1], "-file-/w/x\" -o \"y\\");
    EXPECT_EQ(args[2], "-in_cfg-/c/s.cfg");
}

// A data folder with the real formatter and one configuration.
class Indenting : public ::testing::Test {
  protected:
    // Copies the built formatter into a private data folder; wide.ini sets the LLVM style with
    // IndentWidth 8.
    void SetUp() override {
        fs::create_directories(dir_ / "data/config/cpp");
        fs::copy_file(std::string(LUMETRA_BIN_DIR) + "/data/GC.exe", dir_ / "data/GC.exe");
        Put("data/config/cpp/wide.ini",
            "[Categories]\r\n0=Indentation\r\n\r\n[BasedOnStyle]\r\nCategory=0\r\nEditor "
            "Type=text\r\n"
            "Value=LLVM\r\n\r\n[IndentWidth]\r\nCategory=0\r\nEditor Type=numeric\r\nValue=8\r\n");
    }
    std::string Put(const std::string& relative, const std::string& text) {
        std::ofstream(dir_ / relative, std::ios::binary) << text;
        return dir_ / relative;
    }
    std::string Get(const std::string& relative) const {
        return platform::ReadFileBytes(dir_ / relative);
    }

    TempDir dir_;
    // Declared after dir_ so that the temporary folder exists before the store is built on its
    // data subfolder.
    ConfigurationStore store_{dir_ / "data"};
};

TEST_F(Indenting, TheOpenFileGoesThroughTheWorkFile) {
    exporting::TDCMemo input;
    input.SetText("int main(){if(1){return 0;}}\r\n");
    exporting::TDCMemo output;
    output.SetText("old");
    int pumps = 0;
    // The callback is called while the formatter runs; counting the calls shows the wait keeps
    // pumping.
    const IndentResult r = RunCodeIndenter(store_, "wide", input, output, [&] { ++pumps; });
    EXPECT_EQ(r.status, IndentResult::Status::Done) << r.messages;
    EXPECT_EQ(
        output.Text(),
        "int main() {\r\n        if (1) {\r\n                return 0;\r\n        }\r\n}\r\n");
    EXPECT_GT(pumps, 0);
    // The work file Indent.cpp is deleted after the run, while the generated wide.cfg stays.
    EXPECT_FALSE(fs::exists(dir_ / "data/Indent.cpp"));
    // Saving to the work file made it the input's document name.
    EXPECT_EQ(fs::path(input.DocumentName()).filename(), "Indent.cpp");
    // A single-file run writes only the option lines, with no -bak- or -file- lines, because the
    // file and cfg go on the command line.
    EXPECT_EQ(Get("data/config/cpp/wide.cfg"), "\r\n-BasedOnStyle\"LLVM\"\r\n-IndentWidth8\r\n");
}

// Another process holds the data folder: the run waits for its turn.
TEST_F(Indenting, RunsOnOneDataFolderTakeTurns) {
    // An exclusive flock on the data folder, released when another thread closes fd after 300 ms,
    // makes the run wait. The elapsed time and at least two pump calls show that it waited rather
    // than failing.
    const int fd = ::open((dir_ / "data").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    std::thread other([fd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(fd);
    });
    exporting::TDCMemo input, output;
    input.SetText("int  x;\n");
    int pumps = 0;
    const auto start = std::chrono::steady_clock::now();
    const IndentResult r = RunCodeIndenter(store_, "wide", input, output, [&] { ++pumps; });
    other.join();
    EXPECT_EQ(r.status, IndentResult::Status::Done);
    EXPECT_EQ(output.Text(), "int x;\n");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_GE(pumps, 2);
}

TEST_F(Indenting, AnEmptyEditorRunsNothing) {
    exporting::TDCMemo input, output;
    EXPECT_EQ(RunCodeIndenter(store_, "wide", input, output).status,
              IndentResult::Status::NothingToDo);
    // Empty input starts no formatter and writes no cfg.
    EXPECT_FALSE(fs::exists(dir_ / "data/config/cpp/wide.cfg"));
}

// A formatter that cannot be started is a failure, not the unchanged text
// passed off as the indented one.
TEST_F(Indenting, AMissingFormatterIsReportedAndTheOutputKept) {
    fs::remove(dir_ / "data/GC.exe");
    exporting::TDCMemo input, output;
    input.SetText("int  x;\n");
    output.SetText("previous result\n");
    const IndentResult r = RunCodeIndenter(store_, "wide", input, output);
    // When the formatter cannot start, the status is NotStarted, the output keeps its old text,
    // the work file is removed and the result is shown with an error icon.
    EXPECT_EQ(r.status, IndentResult::Status::NotStarted);
    EXPECT_EQ(output.Text(), "previous result\n");
    EXPECT_FALSE(fs::exists(dir_ / "data/Indent.cpp"));
    EXPECT_EQ(DescribeIndentResult(r).icon, MessageIcon::Error);
}

TEST_F(Indenting, TheFormattersMessagesComeBack) {
    Put("data/config/cpp/odd.ini", "[Frobnicate]\r\nEditor Type=numeric\r\nValue=3\r\n");
    exporting::TDCMemo input, output;
    input.SetText("int  x;\n");
    const IndentResult r = RunCodeIndenter(store_, "odd", input, output);
    EXPECT_EQ(r.status, IndentResult::Status::Done);
    // An unknown option does not stop the run: the formatter's complaint comes back in messages
    // and the text is still formatted.
    EXPECT_NE(r.messages.find("unknown option \"Frobnicate3\""), std::string::npos) << r.messages;
    EXPECT_EQ(output.Text(), "int x;\n");
}

TEST_F(Indenting, ANameOutsideTheFolderIsRefused) {
    exporting::TDCMemo input, output;
    input.SetText("int x;\n");
    // Configuration names that reach outside the configuration folder, by ".." or as an absolute
    // path, throw EConfigName.
    EXPECT_THROW(RunCodeIndenter(store_, "../../wide", input, output), EConfigName);
    EXPECT_THROW(RunCodeIndenterOnList(store_, "/tmp/x", {}), EConfigName);
}

TEST_F(Indenting, TheListIsFormattedInPlaceWithBackups) {
    const std::string a = Put("a.cpp", "int main(){return 0;}\n");
    const std::string b = Put("b c.cpp", "void f(){g();}\r\n");
    std::vector<int> positions;
    const IndentResult r =
        RunCodeIndenterOnList(store_, "wide", {a, b}, [&](int p) { positions.push_back(p); });
    EXPECT_EQ(r.status, IndentResult::Status::Done) << r.messages;
    EXPECT_EQ(DescribeIndentResult(r).text,
              "All files were indented, backup copies were made as FILE_NAME.cpp.bak");
    // Each file is rewritten in place next to a .bak copy of its old bytes; "b c.cpp" works
    // because the file lines are quoted.
    EXPECT_EQ(Get("a.cpp"), "int main() { return 0; }\n");
    EXPECT_EQ(Get("b c.cpp"), "void f() { g(); }\r\n");
    EXPECT_EQ(Get("a.cpp.bak"), "int main(){return 0;}\n");
    EXPECT_EQ(Get("b c.cpp.bak"), "void f(){g();}\r\n");
    EXPECT_FALSE(positions.empty());
    EXPECT_EQ(Get("data/config/cpp/wide.cfg"),
              "-bak-\r\n -file-\"" + b + "\"\r\n -file-\"" + a +
                  "\"\r\n\r\n-BasedOnStyle\"LLVM\"\r\n-IndentWidth8\r\n");
}

// "Done" only when every file was indented.
TEST_F(Indenting, AFileThatFailsMakesTheListRunFail) {
    const std::string a = Put("a.cpp", "int  x;\n");
    const std::string gone = dir_ / "gone.cpp";
    // The missing file is reported in notIndented with the reason, the other file is still
    // indented, and the status is Failed with no formatter messages.
    const IndentResult r = RunCodeIndenterOnList(store_, "wide", {gone, a});
    EXPECT_EQ(r.status, IndentResult::Status::Failed);
    ASSERT_EQ(r.notIndented.size(), 1u);
    EXPECT_EQ(r.notIndented[0].first, gone);
    EXPECT_EQ(r.notIndented[0].second, "cannot open it: No such file or directory");
    EXPECT_EQ(r.messages, "");
    EXPECT_EQ(Get("a.cpp"), "int x;\n");
    const UserMessage m = DescribeIndentResult(r);
    EXPECT_EQ(m.icon, MessageIcon::Error);
    EXPECT_EQ(m.text, "This file was not indented:\n" + gone +
                          ": cannot open it: No such file or directory");
}

// Headless runs work in a folder of their own: they neither wait for a run
// that holds the data folder nor write anything into it.
TEST_F(Indenting, PrivateRunsNeitherWaitForNorTouchTheDataFolder) {
    const int fd = ::open((dir_ / "data").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The data folder stays locked for both runs below; in Private mode they finish anyway and
    // leave no cfg or Indent.cpp there.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    exporting::TDCMemo input, output;
    input.SetText("int main(){return 0;}\n");
    const IndentResult single =
        RunCodeIndenter(store_, "wide", input, output, {}, WorkFiles::Private);
    EXPECT_EQ(single.status, IndentResult::Status::Done) << single.messages;
    EXPECT_EQ(output.Text(), "int main() { return 0; }\n");
    const std::string a = Put("a.cpp", "int  x;\n");
    const IndentResult list =
        RunCodeIndenterOnList(store_, "wide", {a}, {}, {}, WorkFiles::Private);
    EXPECT_EQ(list.status, IndentResult::Status::Done) << list.messages;
    EXPECT_EQ(Get("a.cpp"), "int x;\n");
    EXPECT_EQ(Get("a.cpp.bak"), "int  x;\n");
    ::close(fd);
    EXPECT_FALSE(fs::exists(dir_ / "data/config/cpp/wide.cfg"));
    EXPECT_FALSE(fs::exists(dir_ / "data/Indent.cpp"));
}

// One file's bytes come back as the formatter leaves them, and a file it
// cannot format is named as the user knows it.
TEST_F(Indenting, IndentTextGivesTheFormattersBytes) {
    std::string formatted = "stale";
    IndentResult r = IndentText(store_, "wide", "int  x;", "my file.cpp", formatted);
    EXPECT_EQ(r.status, IndentResult::Status::Done) << r.messages;
    EXPECT_EQ(formatted, "int x;");
    r = IndentText(store_, "wide", "", "my file.cpp", formatted);
    EXPECT_EQ(r.status, IndentResult::Status::NothingToDo);
    EXPECT_EQ(formatted, "");

    // Two thousand nested parentheses are refused: the status is Failed and the user's file name
    // is reported.
    const std::string deep = "int x = " + std::string(2000, '(') + "1" + std::string(2000, ')');
    r = IndentText(store_, "wide", deep, "my file.cpp", formatted);
    EXPECT_EQ(r.status, IndentResult::Status::Failed);
    ASSERT_EQ(r.notIndented.size(), 1u) << r.messages;
    EXPECT_EQ(r.notIndented[0].first, "my file.cpp");
    EXPECT_EQ(r.notIndented[0].second.substr(0, 36), "its brackets are nested 2000 levels ");
    // formatted is emptied on failure, as it is for NothingToDo, rather than keeping the earlier
    // "stale" text.
    EXPECT_EQ(formatted, "");
    EXPECT_FALSE(fs::exists(dir_ / "data/config/cpp/wide.cfg"));
}

// The desktop's work file in the data folder holds the user's text: no one
// else may read it while the formatter works on it.
TEST_F(Indenting, TheDataFoldersWorkFileIsTheUsersAlone) {
    fs::remove(dir_ / "data/GC.exe");
    // Replaces the formatter with a shell script that strips the -file- prefix from its first
    // argument and writes that file's permission bits to data/mode.
    Put("data/GC.exe", "#!/bin/sh\nstat -c %a \"${1#-file-}\" > \"$(dirname \"$0\")/mode\"\n");
    fs::permissions(dir_ / "data/GC.exe", fs::perms::owner_all);
    exporting::TDCMemo input, output;
    input.SetText("int  x;\n");
    // Under umask 022 a plain new file would get 644; the expected 600 shows that the work file is
    // readable and writable by its owner only.
    const mode_t old = ::umask(022);
    const IndentResult r = RunCodeIndenter(store_, "wide", input, output);
    ::umask(old);
    EXPECT_EQ(r.status, IndentResult::Status::Done) << r.messages;
    EXPECT_EQ(Get("data/mode"), "600\n");
    EXPECT_FALSE(fs::exists(dir_ / "data/Indent.cpp"));
}

TEST_F(Indenting, AFileNameWithALineBreakCannotBeListed) {
    const std::string odd = Put("odd\nname.cpp", "int  x;\n");
    // A line break would split the file's line in the cfg, so the file is skipped: the status is
    // Done, the file is listed in skipped and left untouched, and a warning icon is shown.
    const IndentResult r = RunCodeIndenterOnList(store_, "wide", {odd});
    EXPECT_EQ(r.status, IndentResult::Status::Done);
    EXPECT_EQ(r.skipped, std::vector<std::string>{odd});
    EXPECT_EQ(Get("odd\nname.cpp"), "int  x;\n");
    EXPECT_EQ(DescribeIndentResult(r).icon, MessageIcon::Warning);
}

}  // namespace
}  // namespace lumetra::app
