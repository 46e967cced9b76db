/*
 * Keeps the formatter's configurations, each a NAME.ini in the data folder's configuration folder,
 * named in a list file, with one of them the default in the program's options. ConfigurationStore
 * turns a name into a path after checking it with ConfigNameProblem, and finds a file whose name
 * differs in letter case only. DeleteConfiguration and SetAsDefault change the list file and the
 * options. ConfigurationEditor loads one .ini into category and option rows, records edits through
 * its setters, and Save writes the values back, first copying the shown file when the name is new,
 * and only then adds the name to a list. CodeExample gives a section's example text with each \n
 * made into CR LF.
 */
#include "app/indent/indent_config.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>

#include "app/settings.h"
#include "formatter/option_ranges.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace lumetra::app {

namespace {

constexpr const char* kCategories = "Categories";
constexpr const char* kCategory = "Category";
constexpr const char* kEditorType = "Editor Type";
constexpr const char* kValue = "Value";
constexpr const char* kDefaultValue = "Default Value";
constexpr const char* kDescription = "Description";
constexpr const char* kCodeExample = "Code Example";
// ConfigNameProblem refuses names longer than this, and its message states the number, so both
// change together.
constexpr size_t kMaxNameBytes = 200;

// Only space, tab, CR and LF are stripped, from both ends: " a\r\n" gives "a", while other blanks
// stay.
std::string Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

std::string Lower(std::string_view s) {
    std::string out(s);
    // Each byte goes to std::tolower as unsigned char, so bytes above 0x7F are never passed as
    // negative values.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Decimal with an optional sign, or '$'/"0x" hexadecimal, as the INI reader
// takes integers.
std::optional<int> ParseInteger(const std::string& text) {
    // Blanks are not digits, so " 5" fails, and so do a lone sign or prefix such as "-" or "0x".
    // Example: "-$1F" sets negative and base 16, reads 31 and returns -31.
    std::string_view s = text;
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.starts_with("$")) {
        base = 16;
        s.remove_prefix(1);
    } else if (s.starts_with("0x") || s.starts_with("0X")) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return std::nullopt;
    long long value = 0;
    for (char c : s) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        value = value * base + digit;
        // The bound is INT_MAX + 1 so that "-2147483648" still reaches INT_MIN after negation;
        // stopping there also keeps the next multiply inside long long. "2147483648" passes this
        // check and fails below.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// "0" false, other numbers true, True/False as words.
std::optional<bool> ParseBoolean(const std::string& text) {
    // Any number counts before the words: "2" is true, "-0" is false, "TRUE" is true, "yes" gives
    // nullopt.
    if (const auto n = ParseInteger(text)) return *n != 0;
    const std::string lower = Lower(text);
    if (lower == "true") return true;
    if (lower == "false") return false;
    return std::nullopt;
}

std::string FileNameOf(const std::string& path) {
    // Only '/' separates; a path without one is returned whole.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Returns an empty string for an acceptable name, otherwise the reason. The first two checks make
// the name non-empty before name.front() is read.
std::string ConfigNameProblem(const std::string& name) {
    if (Trim(name).empty()) return "a configuration needs a name";
    if (name != Trim(name)) return "a configuration name cannot start or end with a blank";
    if (name.front() == '.') return "a configuration name cannot start with \".\"";
    if (name.size() > kMaxNameBytes) return "a configuration name is limited to 200 bytes";
    for (char c : name) {
        if (c == '/' || c == '\\') return "a configuration name cannot hold \"/\" or \"\\\"";
        // Control bytes and 0x7F are refused, but bytes from 0x80 up pass, so UTF-8 names are
        // accepted.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return "a configuration name cannot hold control characters";
        }
    }
    return {};
}

bool SameName(const std::string& a, const std::string& b) {
    // ASCII letter case is ignored; the size test settles most unequal names before either copy is
    // lowered.
    return a.size() == b.size() && Lower(a) == Lower(b);
}

// ---- ConfigurationStore -------------------------------------------------------

ConfigurationStore::ConfigurationStore(const std::string& dataFolder)
    : dataFolder_(dataFolder.empty() || dataFolder.back() == '/' ? dataFolder : dataFolder + "/") {}

std::string ConfigurationStore::Folder() const {
    // dataFolder_ ends with '/' unless it is empty, as the constructor ensures, so this joins
    // without a separator.
    return dataFolder_ + std::string(data_files::kConfigFolder);
}

std::string ConfigurationStore::IniPath(const std::string& name) const {
    // Throws EConfigName for a bad name. When no file matches, the exact path is still returned so
    // a caller can create it.
    const std::string problem = ConfigNameProblem(name);
    if (!problem.empty()) throw EConfigName("\"" + name + "\": " + problem);
    const std::string wanted = name + ".ini";
    const std::string exact = Folder() + wanted;
    if (platform::FileExists(exact)) return exact;
    // The file may differ in letter case only.
    if (DIR* dir = ::opendir(Folder().c_str())) {
        std::string found;
        // readdir gives entries in no fixed order, so when several case variants exist, which one
        // is taken is not fixed.
        while (const dirent* entry = ::readdir(dir)) {
            const std::string file = entry->d_name;
            if (SameName(file, wanted) && platform::FileExists(Folder() + file)) {
                found = file;
                break;
            }
        }
        ::closedir(dir);
        if (!found.empty()) return Folder() + found;
    }
    return exact;
}

std::string ConfigurationStore::CfgPath(const std::string& name) const {
    std::string path = IniPath(name);
    // The path always ends with four characters ".ini" in some letter case, because a case match
    // has the same length: "config/My.INI" gives "config/My.cfg".
    return path.replace(path.size() - 4, 4, ".cfg");
}

bool ConfigurationStore::Exists(const std::string& name) const {
    // IniPath throws for a bad name; checking first turns that into false.
    if (!ConfigNameProblem(name).empty()) return false;
    return platform::FileExists(IniPath(name));
}

std::vector<std::string> ConfigurationStore::ReadList() const {
    std::vector<std::string> names;
    const std::string path = dataFolder_ + std::string(data_files::kConfigList);
    if (!platform::FileExists(path)) return names;
    const std::string text = platform::ReadFileBytes(path);
    size_t pos = 0;
    // Lines split on LF with a trailing CR dropped; blank lines are skipped, but names keep their
    // own blanks. A missing file gives an empty list.
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!Trim(line).empty()) names.push_back(line);
        pos = end + 1;
    }
    return names;
}

void ConfigurationStore::WriteList(const std::vector<std::string>& names) const {
    std::string text;
    // Every name ends in CR LF, which ReadList strips again.
    for (const std::string& n : names) text += n + "\r\n";
    platform::WriteFileAtomically(dataFolder_ + std::string(data_files::kConfigList), text);
}

std::string ConfigurationStore::DefaultName() const {
    return GetDefaultConfigName(dataFolder_);
}

bool ConfigurationStore::IsDefault(const std::string& name) const {
    return SameName(name, DefaultName());
}

std::string ConfigurationStore::CodeExamplePath() const {
    return dataFolder_ + std::string(data_files::kCodeExample);
}

// ---- management ---------------------------------------------------------------

DeleteResult DeleteConfiguration(const ConfigurationStore& store,
                                 std::vector<std::string>& dialogList, int selected,
                                 std::vector<std::string>& mainList, IUserDialogs& ui) {
    // Refusals come in this order: no valid selection, an empty name, the last configuration of
    // the main list, the default, then the user's answer.
    if (selected < 0 || static_cast<size_t>(selected) >= dialogList.size()) {
        return DeleteResult::NothingSelected;
    }
    const std::string name = dialogList[static_cast<size_t>(selected)];
    if (name.empty()) return DeleteResult::NothingSelected;
    if (mainList.size() <= 1) {
        ui.Show(config_messages::kLastConfiguration);
        return DeleteResult::RefusedLast;
    }
    if (store.IsDefault(name)) {
        ui.Show(config_messages::kDefaultConfiguration);
        return DeleteResult::RefusedDefault;
    }
    if (ui.Ask(config_messages::kConfirmDelete, false) != Answer::Yes) return DeleteResult::Kept;

    // A name that cannot be a file name has no file to delete; it only
    // leaves the lists.
    if (ConfigNameProblem(name).empty()) {
        const std::string ini = store.IniPath(name);
        // A file that is already gone counts as deleted; any other failure throws before either
        // list changes.
        if (::unlink(ini.c_str()) != 0 && errno != ENOENT) {
            throw EFCreateError(ini, std::strerror(errno));
        }
    }
    dialogList.erase(dialogList.begin() + selected);
    const auto it = std::find_if(mainList.begin(), mainList.end(),
                                 [&](const std::string& n) { return SameName(n, name); });
    if (it != mainList.end()) mainList.erase(it);
    // The dialog's list, without the deleted name, is stored and then becomes the main list as
    // well.
    store.WriteList(dialogList);
    mainList = dialogList;
    return DeleteResult::Deleted;
}

bool SetAsDefault(const ConfigurationStore& store, const std::string& name) {
    // Returns true only after writing: the options file must exist with its General section and a
    // non-empty default that differs from `name`. An empty current default is never replaced.
    if (name.empty()) return false;
    Options options(store.DataFolder());
    if (!options.FileExists() || !options.HasGeneralSection()) return false;
    const std::string current = options.DefaultConfig();
    if (current.empty() || SameName(current, name)) return false;
    options.SetDefaultConfig(name);
    return true;
}

// ---- code examples --------------------------------------------------------------

std::optional<std::string> CodeExample(const ConfigurationStore& store,
                                       const std::string& section) {
    const std::string path = store.CodeExamplePath();
    // nullopt only when the example file is missing; a section without the key gives an empty
    // string.
    if (!platform::FileExists(path)) return std::nullopt;
    const std::string raw =
        Trim(platform::IniFile(path).ReadString(Trim(section), kCodeExample, ""));
    std::string out;
    out.reserve(raw.size());
    // Only the two-byte "\n" or "\N" becomes CR LF; other backslashes stay. "a\nb" gives "a", CR
    // LF, "b".
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size() && (raw[i + 1] == 'n' || raw[i + 1] == 'N')) {
            out += "\r\n";
            ++i;
        } else {
            out += raw[i];
        }
    }
    return out;
}

// ---- ConfigurationEditor ----------------------------------------------------------

ConfigurationEditor::ConfigurationEditor(const ConfigurationStore& store) : store_(store) {}

void ConfigurationEditor::LoadConfiguration(const std::string& fileNameOrName) {
    // A name is looked up in the store; only a path is taken as a file, so
    // nothing depends on the current folder.
    std::string file;
    // Only an argument holding '/' can be a path; a bare name always goes through the store.
    if (fileNameOrName.find('/') != std::string::npos && platform::FileExists(fileNameOrName)) {
        file = fileNameOrName;
    } else if (store_.Exists(fileNameOrName)) {
        file = store_.IniPath(fileNameOrName);
    } else {
        // When `fileNameOrName` is neither, the default is loaded, or standard.ini when the
        // default's name cannot be a file name.
        const std::string fallback = store_.DefaultName();
        file = ConfigNameProblem(fallback).empty() ? store_.IniPath(fallback)
                                                   : store_.Folder() + "standard.ini";
    }
    fileName_ = file;

    std::string shown = FileNameOf(file);
    const std::string lower = Lower(shown);
    // The first ".ini" in any letter case is removed: "My.INI" shows as "My".
    if (const size_t ini = lower.find(".ini"); ini != std::string::npos) shown.erase(ini, 4);
    name_ = shown;
    // The name stays read-only until OpenAsNew.
    nameEnabled_ = false;

    // Everything is reset, so loading drops unsaved edits and the remembered focus.
    sectionNames_.clear();
    categories_.clear();
    options_.clear();
    problems_.clear();
    modified_ = false;
    focused_.reset();

    const platform::IniFile ini(file);
    // Keys "0" up to the key count less one are read: with keys "1" and "5" the count is 2, "0"
    // gives nothing and "5" is never read.
    const size_t count = ini.ReadSection(kCategories).size();
    for (size_t k = 0; k < count; ++k) {
        const std::string caption = Trim(ini.ReadString(kCategories, std::to_string(k), ""));
        // CategoryRow keeps the .ini's number; an option's category is the row's position in
        // categories_.
        if (!caption.empty()) categories_.push_back(CategoryRow{static_cast<int>(k), caption});
    }

    // Each other non-blank section becomes one row. Its tag is its position, kept equal in
    // options_ and sectionNames_ by pushing both together at the end, which Option and FocusOption
    // rely on.
    for (const std::string& rawSection : ini.ReadSections()) {
        const std::string section = Trim(rawSection);
        if (section.empty() || SameName(section, kCategories)) continue;
        OptionRow row;
        row.section = section;
        row.tag = static_cast<int>(sectionNames_.size());
        row.caption = Trim(ini.ReadString(rawSection, kDescription, ""));

        const std::string categoryText = Trim(ini.ReadString(rawSection, kCategory, ""));
        const std::optional<int> category = ParseInteger(categoryText);
        // A bad category is only recorded in problems_; the row is still kept.
        if (!category) {
            problems_.push_back("option \"" + section + "\": its category \"" + categoryText +
                                "\" is not a number");
        } else {
            const auto it =
                std::find_if(categories_.begin(), categories_.end(),
                             [&](const CategoryRow& c) { return c.index == *category; });
            if (it == categories_.end()) {
                problems_.push_back("option \"" + section + "\": category " + categoryText +
                                    " does not exist");
            } else {
                row.category = static_cast<int>(it - categories_.begin());
            }
        }

        std::string value = Trim(ini.ReadString(rawSection, kValue, ""));
        // An empty Value falls back to Default Value.
        if (value.empty()) value = Trim(ini.ReadString(rawSection, kDefaultValue, ""));
        // The editor type is matched in any letter case; any other type, or none, makes a text
        // row.
        const std::string type = Lower(ini.ReadString(rawSection, kEditorType, ""));
        if (type == "boolean") {
            row.editor = OptionEditor::CheckBox;
            if (!value.empty()) {
                if (const auto b = ParseBoolean(value)) {
                    row.checked = *b;
                } else {
                    // keepStored makes WriteValues skip the row until it is edited, so the file
                    // keeps the value it cannot show.
                    row.keepStored = true;
                    problems_.push_back("option \"" + section + "\": \"" + value +
                                        "\" is not a yes/no value (1, 0, True or False); it is "
                                        "kept as it is");
                }
            }
        } else if (type == "numeric") {
            row.editor = OptionEditor::Spin;
            // Without a range from the formatter's table, the row keeps its own minimum and
            // maximum.
            if (const auto range = formatter::NumericOptionRange(section)) {
                row.minimum = static_cast<int>(range->min);
                row.maximum = static_cast<int>(range->max);
            }
            const std::string outOfRange = formatter::NumericValueProblem(section, value);
            if (value.empty()) {
                row.keepStored = true;  // not set: stays unset unless changed
            } else if (const auto n = ParseInteger(value); n && outOfRange.empty()) {
                row.number = *n;
            } else if (n) {
                // The formatter refuses it; the spin editor cannot show it.
                row.number = std::clamp(*n, row.minimum, row.maximum);
                row.keepStored = true;
                problems_.push_back("option \"" + section + "\": " + outOfRange +
                                    "; the formatter refuses it, and it is kept as it is");
            } else {
                row.keepStored = true;
                problems_.push_back("option \"" + section + "\": \"" + value +
                                    "\" is not a whole number; it is kept as it is");
            }
        } else {
            row.editor = OptionEditor::Text;
            row.text = value;
        }
        sectionNames_.push_back(section);
        options_.push_back(std::move(row));
    }
}

bool ConfigurationEditor::Open(EditorOpening opening, const std::string& selectedName) {
    switch (opening) {
        case EditorOpening::Add:
            // Add and FormattingOptions both load the default; Add then clears the name for a new
            // configuration.
            LoadConfiguration(store_.DefaultName());
            OpenAsNew();
            return true;
        case EditorOpening::FormattingOptions:
            LoadConfiguration(store_.DefaultName());
            return true;
        case EditorOpening::Edit:
        case EditorOpening::Copy:
            if (selectedName.empty()) return false;
            LoadConfiguration(selectedName);
            // Copy loads the selected file and clears the name, and Save later starts the new file
            // as a copy of it.
            if (opening == EditorOpening::Copy) OpenAsNew();
            return true;
    }
    return false;
}

void ConfigurationEditor::OpenAsNew() {
    nameEnabled_ = true;
    name_.clear();
}

void ConfigurationEditor::SetName(const std::string& name) {
    // Ignored while the name is read-only.
    if (nameEnabled_) name_ = name;
}

const OptionRow* ConfigurationEditor::Option(int tag) const {
    if (tag < 0 || static_cast<size_t>(tag) >= options_.size()) return nullptr;
    return &options_[static_cast<size_t>(tag)];
}

OptionRow* ConfigurationEditor::MutableOption(int tag) {
    // Uses Option's bounds check, giving null for an unknown tag.
    return const_cast<OptionRow*>(Option(tag));
}

void ConfigurationEditor::SetChecked(int tag, bool value) {
    OptionRow* row = MutableOption(tag);
    // A tag of another editor kind is ignored. Setting changed lets WriteValues write even a
    // keepStored row.
    if (row == nullptr || row->editor != OptionEditor::CheckBox) return;
    row->checked = value;
    row->changed = true;
    modified_ = true;
}

void ConfigurationEditor::SetNumber(int tag, int value) {
    OptionRow* row = MutableOption(tag);
    if (row == nullptr || row->editor != OptionEditor::Spin) return;
    // Values outside the option's range are clamped, as the spin editor would do.
    row->number = std::clamp(value, row->minimum, row->maximum);
    row->changed = true;
    modified_ = true;
}

void ConfigurationEditor::SetText(int tag, const std::string& value) {
    OptionRow* row = MutableOption(tag);
    if (row == nullptr || row->editor != OptionEditor::Text) return;
    row->text = value;
    row->changed = true;
    modified_ = true;
}

std::optional<std::string> ConfigurationEditor::FocusOption(int tag) {
    // nullopt means there is nothing new to show: the same tag again, or no example file. focused_
    // is set before the file check, so the repeat test holds either way.
    if (focused_ && *focused_ == tag) return std::nullopt;
    focused_ = tag;
    if (!platform::FileExists(store_.CodeExamplePath())) return std::nullopt;
    // An unknown tag gives an empty example, not nullopt.
    if (tag < 0 || static_cast<size_t>(tag) >= sectionNames_.size()) return std::string();
    return CodeExample(store_, sectionNames_[static_cast<size_t>(tag)]);
}

void ConfigurationEditor::WriteValues(platform::IniFile& ini) const {
    // Categories are written back under their .ini numbers, then each option's Value key: "1" or
    // "0", a number, or the trimmed text.
    for (const CategoryRow& c : categories_) {
        ini.WriteString(kCategories, std::to_string(c.index), c.caption);
    }
    for (const OptionRow& row : options_) {
        if (row.keepStored && !row.changed) continue;
        std::string value;
        switch (row.editor) {
            case OptionEditor::CheckBox:
                value.assign(1, row.checked ? '1' : '0');
                break;
            case OptionEditor::Spin:
                value = std::to_string(row.number);
                break;
            case OptionEditor::Text:
                value = Trim(row.text);
                break;
        }
        ini.WriteString(row.section, kValue, value);
    }
}

ConfigurationEditor::SaveResult ConfigurationEditor::Save(ConfigurationLists& lists,
                                                          std::string* why) {
    // A new or copied configuration is saved even without edits; an unchanged existing one is not.
    if (!modified_ && !nameEnabled_) return SaveResult::NothingWritten;
    const std::string problem = ConfigNameProblem(name_);
    if (!problem.empty()) {
        if (why != nullptr) *why = problem;
        return SaveResult::InvalidName;
    }
    // IniPath may find a case variant, so saving "my" while "My.ini" exists writes into My.ini.
    const std::string target = store_.IniPath(name_);
    if (!platform::FileExists(target)) {
        // A new configuration starts as a copy of the one shown, so Copy
        // copies every section, not only the default's.
        std::string source = fileName_;
        // When the shown file is gone, the default's file is copied instead, if it exists.
        if (!platform::FileExists(source) && store_.Exists(store_.DefaultName())) {
            source = store_.IniPath(store_.DefaultName());
        }
        if (platform::FileExists(source)) {
            platform::WriteFileAtomically(target, platform::ReadFileBytes(source));
        }
    }

    platform::IniFile ini(target);
    WriteValues(ini);
    // Edit flags clear only after the values are written.
    modified_ = false;
    for (OptionRow& row : options_) row.changed = false;

    // The name joins a list only once its file is complete.
    std::vector<std::string>* list =
        lists.optionsDialog != nullptr ? lists.optionsDialog : lists.mainWindow;
    if (list != nullptr) {
        const bool listed = std::any_of(list->begin(), list->end(),
                                        [&](const std::string& n) { return SameName(n, name_); });
        if (!listed) {
            list->push_back(name_);
            store_.WriteList(*list);
        }
    }
    if (lists.mainWindow != nullptr) *lists.mainWindow = store_.ReadList();
    return SaveResult::Saved;
}

ConfigurationEditor::SaveResult ConfigurationEditor::Cancel(ConfigurationLists& lists,
                                                            IUserDialogs& ui, std::string* why) {
    // Only edits prompt; a new configuration without edits is dropped without asking, as is any
    // answer other than Yes.
    if (!modified_) return SaveResult::NothingWritten;
    if (ui.Ask(config_messages::kSaveModified, true) != Answer::Yes) {
        return SaveResult::NothingWritten;
    }
    return Save(lists, why);
}

}  // namespace lumetra::app
