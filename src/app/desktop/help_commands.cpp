#include "app/desktop/help_commands.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "app/settings.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace lumetra::app {

namespace {

constexpr const char* kHelpSection = "Help";

// Builds an IniFile for each lookup. A missing key yields the empty string, which both checks
// refuse.
std::string ReadHelpSetting(const std::string& dataFolder, const char* key) {
    const platform::IniFile ini(
        platform::JoinPath(dataFolder, std::string(data_files::kOptionsIni)));
    return ini.ReadString(kHelpSection, key, "");
}

bool StartsWithIgnoringCase(const std::string& s, const std::string& prefix) {
    if (s.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

// Every byte up to and including the space (0x20) counts, and so does DEL (0x7F). Tabs and line
// breaks are therefore refused, while bytes above 0x7F pass.
bool HasControlOrSpace(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= ' ' || u == 0x7F;
    });
}

bool IsWebAddress(const std::string& s) {
    if (HasControlOrSpace(s)) return false;
    for (const std::string scheme : {"https://", "http://"}) {
        if (StartsWithIgnoringCase(s, scheme)) return s.size() > scheme.size();
    }
    return false;
}

bool IsMailAddress(const std::string& s) {
    // Refuses a missing '@', a leading or trailing one, and a second one. "a@b" passes; "@b", "a@"
    // and "a@b@c" do not.
    const std::size_t at = s.find('@');
    if (at == std::string::npos || at == 0 || at + 1 >= s.size() ||
        s.find('@', at + 1) != std::string::npos) {
        return false;
    }
    // The allowed set leaves out space, '?', '&' and line breaks, so nothing can be appended to
    // the mailto: link.
    return std::all_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) != 0 || c == '@' || c == '.' || c == '-' || c == '_' || c == '+';
    });
}

}  // namespace

std::string HomePageAddress(const std::string& dataFolder) {
    const std::string page = ReadHelpSetting(dataFolder, "Home Page");
    return IsWebAddress(page) ? page : kDefaultHomePage;
}

std::string SupportMailLink(const std::string& dataFolder) {
    const std::string address = ReadHelpSetting(dataFolder, "Support Address");
    return std::string("mailto:") + (IsMailAddress(address) ? address : kDefaultSupportAddress);
}

UserMessage AboutMessage(const std::string& version, int currentYear) {
    // A clock set before the first year still gives a sensible notice.
    const int last = std::max(currentYear, kFirstCopyrightYear);
    return {MessageIcon::Information, "About",
            "Lumetra v" + version + "\n\nCopyright (C) " + std::to_string(kFirstCopyrightYear) +
                "-" + std::to_string(last) + " the Lumetra developers."};
}

// tm_year counts years since 1900. localtime_r fills the caller's struct rather than a shared
// static one.
int CurrentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

}  // namespace lumetra::app
