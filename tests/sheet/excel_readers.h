#pragma once
// Running the independent readers of .xls files from the tests: xlrd under
// the system's Python (/usr/bin/python3, where the Debian module lives) and
// gnumeric's ssconvert. A test that needs one skips when it is missing.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lumetra::sheet::xlstest {

// Runs a shell command; returns its exit status and its standard output.
inline int RunCommand(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool HaveXlrd() {
    std::string out;
    return RunCommand("/usr/bin/python3 -c 'import xlrd' 2>/dev/null", out) == 0;
}

inline bool HaveSsconvert() {
    std::string out;
    return RunCommand("command -v ssconvert >/dev/null 2>&1", out) == 0;
}

#define LUMETRA_REQUIRE_XLRD()                  \
    if (!::lumetra::sheet::xlstest::HaveXlrd()) \
    GTEST_SKIP() << "xlrd for /usr/bin/python3 is not installed (python3-xlrd)"
#define LUMETRA_REQUIRE_SSCONVERT()                  \
    if (!::lumetra::sheet::xlstest::HaveSsconvert()) \
    GTEST_SKIP() << "ssconvert is not installed (gnumeric)"

// A private folder for one test, removed with it.
class TempDir {
  public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "lumetra-xls-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string File(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

inline void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a Python program under /usr/bin/python3 with the arguments given;
// the program comes from a file so that no quoting gets in the way.
inline int RunPython(const TempDir& dir, const std::string& program, const std::string& args,
                     std::string& output) {
    const std::string script = dir.File("check.py");
    {
        std::ofstream out(script);
        out << program;
    }
    return RunCommand("/usr/bin/python3 " + script + " " + args + " 2>&1", output);
}

}  // namespace lumetra::sheet::xlstest
