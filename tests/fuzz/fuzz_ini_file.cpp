// INI files: any bytes as the file, then one write. What is written is read
// back; every other value reads as before; every other line of the file
// stays as it was; writing the same value again changes nothing; a name the
// file cannot hold is refused and leaves the file alone.
//
// Input: three length-prefixed strings (section, key, value, one length byte
// each), then the file's bytes.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace {

using lumetra::platform::IniFile;

// The file lives in a folder of this process's own, removed at exit.
struct WorkFolder {
    std::string path;
    WorkFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/lumetra-fuzz-ini-XXXXXX";
        if (::mkdtemp(templ.data()) == nullptr) std::abort();
        path = templ;
    }
    ~WorkFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

// Lines without their endings. CRs at a line's end count as part of the
// ending: the reader trims them, and a last line "x\r" given an LF by a write
// reads as "x" with a CR LF ending.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t nl = bytes.find('\n', start);
        if (nl == std::string::npos) nl = bytes.size();
        std::string line = bytes.substr(start, nl - start);
        while (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = nl + 1;
    }
    return lines;
}

bool IsSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    size_t i = 0;
    for (const std::string& line : whole) {
        if (i < part.size() && part[i] == line) ++i;
    }
    return i == part.size();
}

// Every (section, key) the reader finds, with its value; names as the file
// spells them.
using Values = std::map<std::pair<std::string, std::string>, std::string>;
Values AllValues(const IniFile& ini) {
    Values values;
    for (const std::string& section : ini.ReadSections()) {
        for (const std::string& key : ini.ReadSection(section)) {
            values[{section, key}] = ini.ReadString(section, key, "");
        }
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    using lumetra::platform::ReadFileBytes;
    using lumetra::platform::SameTextAscii;
    using lumetra::platform::WriteFileAtomically;
    static WorkFolder folder;
    const std::string path = folder.path + "/f.ini";

    lumetra::fuzz::Input in(data, size);
    const std::string section = in.Bytes(in.Byte());
    const std::string key = in.Bytes(in.Byte());
    const std::string value = in.Bytes(in.Byte());
    const std::string before = in.Rest();
    WriteFileAtomically(path, before);

    IniFile ini(path);
    const Values old = AllValues(ini);
    try {
        ini.WriteString(section, key, value);
    } catch (const lumetra::EFCreateError&) {
        if (ReadFileBytes(path) != before) Fail("a refused write changed the file");
        return 0;
    }

    if (ini.ReadString(section, key, "\x01 default") != value) Fail("the value does not read back");
    const Values now = AllValues(ini);
    for (const auto& [name, v] : old) {
        if (SameTextAscii(name.first, section) && SameTextAscii(name.second, key)) continue;
        const auto it = now.find(name);
        if (it == now.end()) Fail("another key is gone");
        if (it->second != v) Fail("another value changed");
    }
    if (now.size() > old.size() + 1) Fail("more than one key appeared");

    // One line changed in place, or the old lines all kept in order with at
    // most a blank line, a section header and the key added.
    const std::string after = ReadFileBytes(path);
    const std::vector<std::string> a = Lines(before), b = Lines(after);
    if (a.size() == b.size()) {
        size_t changed = 0;
        for (size_t i = 0; i < a.size(); ++i) changed += a[i] != b[i] ? 1 : 0;
        if (changed > 1) Fail("more than one line changed");
    } else if (b.size() < a.size() || b.size() > a.size() + 3 || !IsSubsequence(a, b)) {
        Fail("lines other than the key's changed");
    }

    ini.WriteString(section, key, value);
    if (ReadFileBytes(path) != after) Fail("writing the same value again changed the file");
    return 0;
}
