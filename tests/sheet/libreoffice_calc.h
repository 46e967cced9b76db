#pragma once
// LibreOffice Calc as a reader of the spreadsheet files the tests write:
// `soffice --headless --convert-to csv` (UTF-8, every worksheet) or to flat
// ODS, several files in one call because the program takes seconds to start,
// each call with a profile of its own so tests can run side by side.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace lumetra::sheet::testing {

inline bool HaveLibreOfficeCalc() {
    return std::system("command -v soffice >/dev/null 2>&1") == 0;
}

// The skip message of a test that needs Calc.
inline const char* kNoCalc =
    "soffice (LibreOffice Calc) missing: the test checks what Calc users see";

namespace detail {

inline std::string Quote(const std::string& s) {
    std::string out = "'";
    for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs soffice on `files` with the conversion `to` into `outDir`; the
// profile lives (and is removed) in a private folder under `outDir`.
inline bool RunCalc(const std::vector<std::string>& files, const std::string& to,
                    const std::string& outDir) {
    std::filesystem::create_directories(outDir);
    const char* base = std::getenv("TMPDIR");
    std::string profile = base != nullptr && *base != '\0' ? base : "/tmp";
    profile += "/lumetra-calc-XXXXXX";
    if (::mkdtemp(profile.data()) == nullptr) return false;
    // Appended piece by piece: one long sum of strings trips GCC 12's
    // -Wrestrict (a false alarm).
    std::string command = "soffice -env:UserInstallation=file://";
    command += profile;
    command += " --headless --convert-to ";
    command += Quote(to);
    command += " --outdir ";
    command += Quote(outDir);
    for (const std::string& f : files) {
        command += ' ';
        command += Quote(f);
    }
    command += " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    std::error_code ec;
    std::filesystem::remove_all(profile, ec);
    return status == 0;
}

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace detail

// Calc's CSV (UTF-8) of the first worksheet of each file, by file stem;
// a file Calc could not read has no entry.
inline std::map<std::string, std::string> CalcCsv(const std::vector<std::string>& files,
                                                  const std::string& outDir) {
    // 44 comma, 34 quote, 76 UTF-8.
    detail::RunCalc(files, "csv:Text - txt - csv (StarCalc):44,34,76", outDir);
    std::map<std::string, std::string> csv;
    for (const std::string& f : files) {
        const std::string out = outDir + "/" + std::filesystem::path(f).stem().string() + ".csv";
        if (std::filesystem::exists(out)) csv[std::filesystem::path(f).stem()] = detail::Slurp(out);
    }
    return csv;
}

// Calc's flat ODS (XML) of each file, by file stem.
inline std::map<std::string, std::string> CalcFods(const std::vector<std::string>& files,
                                                   const std::string& outDir) {
    detail::RunCalc(files, "fods", outDir);
    std::map<std::string, std::string> fods;
    for (const std::string& f : files) {
        const std::string out = outDir + "/" + std::filesystem::path(f).stem().string() + ".fods";
        if (std::filesystem::exists(out))
            fods[std::filesystem::path(f).stem()] = detail::Slurp(out);
    }
    return fods;
}

}  // namespace lumetra::sheet::testing
