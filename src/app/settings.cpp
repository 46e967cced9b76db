/*
 * Keeps the settings warnings and gives typed access to Options.ini. Numeric and boolean getters
 * of the General section go through ReadNumber, which tells an unreadable value from a stored
 * default and notes a warning; string getters read with their default directly. Warnings go into
 * one process-wide, mutex-guarded record whose set remembers every text ever noted, so each is
 * handed out at most once per run. NoteConfigurationWithoutOptions builds one such warning from
 * the first non-blank line of a configuration file.
 */
#include "app/settings.h"

#include <mutex>
#include <set>
#include <utility>

#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/paths.h"

namespace lumetra::app {

namespace {

constexpr const char* kStartMinimized = "Start Minimized";
constexpr const char* kLastTab = "Last Tab";
constexpr const char* kWindowsState = "Windows State";
constexpr const char* kActivationHotKey = "Activation HotKey";
constexpr const char* kIndentHotKey = "Indent HotKey";
constexpr const char* kConvertHotKey = "Convert HotKey";
constexpr const char* kDefaultConfig = "Default Config";
constexpr const char* kDefaultExportFormat = "Default Export Format";
constexpr const char* kShowSetupDialog = "Show Setup Dialog";
constexpr const char* kOpenAfterExport = "Open After Export";
constexpr const char* kPdfPageWidth = "PDF Page Width";
constexpr const char* kPdfPageHeight = "PDF Page Height";
constexpr const char* kLookAndFeel = "Look And Feel";

const std::string kGeneralSection(Options::kGeneral);
const std::string kLayoutSection(Options::kLayout);

// `handedOut` keeps every text ever noted, `pending` only those not yet taken; both change only
// under `mutex`.
struct Warnings {
    std::mutex mutex;
    std::set<std::string> handedOut;
    std::vector<std::string> pending;
};

Warnings& TheWarnings() {
    // A function-local static is built once on first use, even when several threads call at the
    // same time.
    static Warnings warnings;
    return warnings;
}

// A General value that is set but is not a number gives way to `def`, and
// the user hears of it: a typing mistake in the file must not pass for the
// setting it meant.
int ReadNumber(const platform::IniFile& ini, const char* key, int def, bool boolean) {
    // A value other than `def` must have parsed, so it is returned without further reads.
    const int value = ini.ReadInteger(kGeneralSection, key, def);
    if (value != def) return value;
    // An empty raw text means the key is unset or set to nothing, which is not a mistake to warn
    // about.
    const std::string raw = ini.ReadString(kGeneralSection, key, "");
    // The file's reader gives the default back for a value it cannot read,
    // whichever default that is.
    if (raw.empty() || ini.ReadInteger(kGeneralSection, key, def + 1) != def + 1) return value;
    // For Last Tab = abc with def 0: the first read gives 0, the raw text is "abc", the read with
    // 1 gives 1, so the warning is noted and 0 returned; for Last Tab = 0 the second read gives 0,
    // not 1, and 0 is returned silently.
    NoteSettingsWarning("\"" + ini.FileName() + "\", [" + kGeneralSection + "] " + key + ": \"" +
                        raw + "\" is not " +
                        (boolean ? std::string("1 (yes) or 0 (no)") : "a whole number") + "; " +
                        std::to_string(def) + " is used instead");
    return def;
}

}  // namespace

void NoteSettingsWarning(const std::string& text) {
    Warnings& w = TheWarnings();
    const std::lock_guard lock(w.mutex);
    // insert reports whether the text is new; a repeated text is dropped, so reading the same bad
    // value again adds nothing.
    if (w.handedOut.insert(text).second) w.pending.push_back(text);
}

std::vector<std::string> TakeSettingsWarnings() {
    Warnings& w = TheWarnings();
    const std::lock_guard lock(w.mutex);
    // Swaps in an empty list, so the next call returns only warnings noted after this one.
    return std::exchange(w.pending, {});
}

void NoteConfigurationWithoutOptions(const std::string& path) {
    const std::string start = "the indent configuration \"" + path + "\" ";
    const std::string end = "; the formatter indents in its own default style";
    // Each path below notes exactly one warning and returns, so a file gives one of three
    // messages.
    if (!platform::FileExists(path)) {
        NoteSettingsWarning(start + "does not exist" + end);
        return;
    }
    std::string text;
    try {
        text = platform::ReadFileBytes(path);
    } catch (const Error& e) {
        NoteSettingsWarning(start + "cannot be read (" + e.what() + ")" + end);
        return;
    }
    // What the file holds instead of sections of options, shortly.
    std::string_view first = text;
    // Walks line by line, splitting at CR or LF, until a line is not blank after trimming; when
    // every line is blank `first` ends empty, which gives "it is empty".
    while (!first.empty()) {
        const std::size_t lineEnd = first.find_first_of("\r\n");
        const std::string_view line = platform::Trim(first.substr(0, lineEnd));
        if (!line.empty()) {
            first = line;
            break;
        }
        first = lineEnd == std::string_view::npos ? std::string_view() : first.substr(lineEnd + 1);
    }
    // A line of bytes that are no text would only garble the message.
    bool isText = true;
    // A byte from 0x80 up must start a sequence that Utf8SequenceLength accepts (a length of 0
    // counts as no text), and the loop jumps past it; below 0x80 only tab and bytes from 0x20
    // count as text.
    for (std::size_t i = 0; i < first.size() && isText; ++i) {
        const auto b = static_cast<unsigned char>(first[i]);
        if (b >= 0x80) {
            const std::size_t length = platform::Utf8SequenceLength(first, i);
            isText = length > 0;
            if (isText) i += length - 1;
        } else {
            isText = b >= 0x20 || b == '\t';
        }
    }
    constexpr std::size_t kShown = 40;
    std::string shown(first.substr(0, kShown));
    // Cut at a character's start, not inside one.
    while (!shown.empty() && shown.size() < first.size() &&
           (static_cast<unsigned char>(first[shown.size()]) & 0xC0) == 0x80) {
        shown.pop_back();
    }
    if (shown.size() < first.size()) shown += "...";
    const std::string what = first.empty() ? "it is empty"
                             : isText      ? "its first line is \"" + shown + "\""
                                           : "it is not text";
    NoteSettingsWarning(start + "sets no formatter option (" + what + ")" + end);
}

Options::Options(const std::string& dataFolder)
    : ini_(platform::JoinPath(dataFolder, std::string(data_files::kOptionsIni))) {}

bool Options::FileExists() const {
    return platform::FileExists(ini_.FileName());
}

bool Options::HasGeneralSection() const {
    return ini_.SectionExists(kGeneralSection);
}

bool Options::StartMinimized() const {
    // Booleans are stored as integers: any nonzero value counts as true, and a text that does not
    // parse warns with the 1/0 wording.
    return ReadNumber(ini_, kStartMinimized, 0, true) != 0;
}
void Options::SetStartMinimized(bool value) {
    ini_.WriteBool(kGeneralSection, kStartMinimized, value);
}

int Options::LastTab() const {
    return ReadNumber(ini_, kLastTab, 0, false);
}
void Options::SetLastTab(int index) {
    ini_.WriteInteger(kGeneralSection, kLastTab, index);
}

void Options::SetWindowsState(int state) {
    ini_.WriteInteger(kGeneralSection, kWindowsState, state);
}

std::string Options::ActivationHotKey() const {
    return ini_.ReadString(kGeneralSection, kActivationHotKey,
                           std::string(kDefaultActivationHotKey));
}
void Options::SetActivationHotKey(const std::string& text) {
    ini_.WriteString(kGeneralSection, kActivationHotKey, text);
}

std::string Options::IndentHotKey() const {
    return ini_.ReadString(kGeneralSection, kIndentHotKey, std::string(kDefaultIndentHotKey));
}
void Options::SetIndentHotKey(const std::string& text) {
    ini_.WriteString(kGeneralSection, kIndentHotKey, text);
}

std::string Options::ConvertHotKey() const {
    return ini_.ReadString(kGeneralSection, kConvertHotKey, std::string(kDefaultConvertHotKey));
}
void Options::SetConvertHotKey(const std::string& text) {
    ini_.WriteString(kGeneralSection, kConvertHotKey, text);
}

std::string Options::DefaultConfig() const {
    return ini_.ReadString(kGeneralSection, kDefaultConfig, "");
}
void Options::SetDefaultConfig(const std::string& name) {
    ini_.WriteString(kGeneralSection, kDefaultConfig, name);
}

int Options::DefaultExportFormat() const {
    return ReadNumber(ini_, kDefaultExportFormat, 0, false);
}
void Options::SetDefaultExportFormat(int code) {
    ini_.WriteInteger(kGeneralSection, kDefaultExportFormat, code);
}

bool Options::ShowSetupDialog() const {
    return ReadNumber(ini_, kShowSetupDialog, 0, true) != 0;
}
void Options::SetShowSetupDialog(bool value) {
    ini_.WriteBool(kGeneralSection, kShowSetupDialog, value);
}

bool Options::OpenAfterExport() const {
    return ReadNumber(ini_, kOpenAfterExport, 0, true) != 0;
}
void Options::SetOpenAfterExport(bool value) {
    ini_.WriteBool(kGeneralSection, kOpenAfterExport, value);
}

int Options::PdfPageWidth() const {
    return ReadNumber(ini_, kPdfPageWidth, kDefaultPdfPageWidth, false);
}
void Options::SetPdfPageWidth(int pixels) {
    ini_.WriteInteger(kGeneralSection, kPdfPageWidth, pixels);
}

int Options::PdfPageHeight() const {
    return ReadNumber(ini_, kPdfPageHeight, kDefaultPdfPageHeight, false);
}
void Options::SetPdfPageHeight(int pixels) {
    ini_.WriteInteger(kGeneralSection, kPdfPageHeight, pixels);
}

std::string Options::LookAndFeel() const {
    // Look And Feel is the one setting read from the Layout section; all the others are in
    // General.
    return ini_.ReadString(kLayoutSection, kLookAndFeel, std::string(kDefaultLookAndFeel));
}
void Options::SetLookAndFeel(const std::string& name) {
    ini_.WriteString(kLayoutSection, kLookAndFeel, name);
}

std::string GetDefaultConfigName(const std::string& dataFolder) {
    // A fresh Options is built on each call, so the value comes from the file as it stands now; an
    // empty value, or a missing key, section or file, gives "standard".
    const std::string name = Options(dataFolder).DefaultConfig();
    return name.empty() ? "standard" : name;
}

std::string GetDefaultConfigName() {
    return GetDefaultConfigName(platform::DataFolder());
}

}  // namespace lumetra::app
