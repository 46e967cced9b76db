#pragma once
// The indent configurations: their store in the data folder's config/cpp/,
// the management commands of the Options dialog (add, edit, copy, delete,
// set as default) and the configuration editor's model, without widgets.
//
// A configuration NAME is the file config/cpp/NAME.ini: a section
// "Categories" (keys 0, 1, ... naming the option categories) and one section
// per formatter option with the keys Category, Editor Type ("boolean",
// "numeric" or anything else for text), Value, Default Value and
// Description. config/cpp/config-files.txt lists the names offered, one a
// line; config/cpp/code_example.txt holds a C++ example per option.
//
// Names become file names, so a name that is empty, starts with '.', holds a
// '/' or '\' or a control character, or starts or ends with a blank is
// refused (EConfigName): no configuration is ever read or written outside
// config/cpp/. Names compare ignoring ASCII case, as on the system the store
// comes from: "Standard" finds standard.ini.

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/user_messages.h"
#include "platform/error.h"

namespace lumetra::platform {
class IniFile;
}

namespace lumetra::app {

class EConfigName : public Error {
  public:
    using Error::Error;
};

// Empty when `name` may name a configuration, else the reason it may not.
std::string ConfigNameProblem(const std::string& name);

bool SameName(const std::string& a, const std::string& b);  // ignoring ASCII case

class ConfigurationStore {
  public:
    // `dataFolder` with or without its trailing '/'.
    explicit ConfigurationStore(const std::string& dataFolder);

    const std::string& DataFolder() const { return dataFolder_; }
    std::string Folder() const;  // the data folder + "config/cpp/"

    // config/cpp/NAME.ini, or the existing file whose name differs from it
    // only in letter case. Throws EConfigName for a name that may not be one.
    std::string IniPath(const std::string& name) const;
    // config/cpp/NAME.cfg next to the .ini (same letter case as it).
    std::string CfgPath(const std::string& name) const;
    bool Exists(const std::string& name) const;  // false for names that may not be one

    // config-files.txt; a missing file is an empty list. Blank lines are
    // dropped and line ends (LF or CR LF) are not part of the names.
    std::vector<std::string> ReadList() const;
    // One name a line, CR LF, replaced atomically. EFCreateError.
    void WriteList(const std::vector<std::string>& names) const;

    std::string DefaultName() const;  // GetDefaultConfigName of the data folder
    bool IsDefault(const std::string& name) const;
    std::string CodeExamplePath() const;

  private:
    std::string dataFolder_;
};

namespace config_messages {
inline const UserMessage kLastConfiguration{
    MessageIcon::Warning, "Lumetra need at least one configuration set.",
    "You can't delete the last config. Lumetra need at least one config file in order to "
    "properly indent your code."};
inline const UserMessage kDefaultConfiguration{MessageIcon::Warning,
                                               "You cannot delete default config!",
                                               "Sorry, you can't delete default config"};
inline const UserMessage kConfirmDelete{
    MessageIcon::Question, "Are you sure?",
    "This action cannot be undone. Are you sure you want to delete this configuration?"};
inline const UserMessage kSaveModified{
    MessageIcon::Question, "Save Current Configuration?",
    "This configuration has been modified, would you like to save it?"};
}  // namespace config_messages

enum class DeleteResult { NothingSelected, RefusedLast, RefusedDefault, Kept, Deleted };

// Delete of the Options dialog: `dialogList` is that dialog's list with
// `selected` its selected entry (-1 for none), `mainList` the main window's
// list of configurations. Refuses the last and the default configuration
// with their messages; otherwise asks, and on Yes deletes NAME.ini (the .cfg
// stays), takes the name out of both lists, writes config-files.txt and
// makes the main list the dialog's.
DeleteResult DeleteConfiguration(const ConfigurationStore& store,
                                 std::vector<std::string>& dialogList, int selected,
                                 std::vector<std::string>& mainList, IUserDialogs& ui);

// Set As Default: writes `name` as General/Default Config of Options.ini,
// only when that value is already set and differs (ignoring case). Returns
// whether it wrote.
bool SetAsDefault(const ConfigurationStore& store, const std::string& name);

// The lists that a saved configuration's name joins: the Options dialog's
// while the editor was opened from that dialog and it is open, else the main
// window's. The main window's list is reloaded from config-files.txt after.
struct ConfigurationLists {
    std::vector<std::string>* optionsDialog = nullptr;
    std::vector<std::string>* mainWindow = nullptr;
};

// ---- the configuration editor --------------------------------------------

enum class OptionEditor { CheckBox, Spin, Text };

struct CategoryRow {
    int index = 0;  // its key in the Categories section
    std::string caption;
};

struct OptionRow {
    std::string section;  // the option's name, SectionNames()[tag]
    int tag = 0;
    int category = -1;  // position in Categories(); -1 when it names none
    OptionEditor editor = OptionEditor::Text;
    std::string caption;  // the trimmed Description
    bool checked = false;
    int number = 0;
    // The spin editor's bounds: the formatter's range for the option, or
    // any int when it has none.
    int minimum = std::numeric_limits<int>::min();
    int maximum = std::numeric_limits<int>::max();
    std::string text;
    // The stored value could not be read for this editor (or is not set for
    // a spin editor): it is written back only once the user changes it.
    bool keepStored = false;
    bool changed = false;
};

// How the editor is opened (Options dialog and main window commands).
enum class EditorOpening { Add, Edit, Copy, FormattingOptions };

class ConfigurationEditor {
  public:
    explicit ConfigurationEditor(const ConfigurationStore& store);

    // Loads a file path (one with a '/'), else the configuration of that
    // name, else the default configuration. Problems of the file (a category
    // that names none, a value that cannot be converted) are collected in
    // Problems(); the file itself is never changed by loading.
    void LoadConfiguration(const std::string& fileNameOrName);

    // Opens the editor as the Options dialog's and the main window's commands
    // do; false (nothing loaded) for Edit and Copy without a selected name.
    bool Open(EditorOpening opening, const std::string& selectedName = {});

    const std::string& FileName() const { return fileName_; }
    const std::vector<std::string>& Problems() const { return problems_; }

    // The name field: shows the configuration's name, disabled, unless the
    // editor was opened for a new configuration (enabled and empty).
    const std::string& Name() const { return name_; }
    bool NameEnabled() const { return nameEnabled_; }
    void OpenAsNew();
    void SetName(const std::string& name);
    bool OkEnabled() const { return !name_.empty(); }

    const std::vector<std::string>& SectionNames() const { return sectionNames_; }
    const std::vector<CategoryRow>& Categories() const { return categories_; }
    const std::vector<OptionRow>& Options() const { return options_; }
    const OptionRow* Option(int tag) const;

    void SetChecked(int tag, bool value);
    // Kept inside the row's minimum..maximum.
    void SetNumber(int tag, int value);
    void SetText(int tag, const std::string& value);
    bool Modified() const { return modified_; }

    // The focused row changed to the option row `tag`: the example to show,
    // with its "\n" turned into line breaks; nullopt when the example must
    // stay as it is (the same row again, or no code_example.txt).
    std::optional<std::string> FocusOption(int tag);

    enum class SaveResult { NothingWritten, Saved, InvalidName };
    // OK. Nothing is written for an unchanged existing configuration. A new
    // name starts as a copy of the configuration the editor was loaded from.
    // InvalidName leaves everything as it was; `why` gets the reason.
    SaveResult Save(ConfigurationLists& lists, std::string* why = nullptr);
    // Writes the categories and every option's value as shown into `ini`
    // (what Save writes), leaving the other keys as they are.
    void WriteValues(platform::IniFile& ini) const;

    // Cancel: when modified, asks whether to save (Yes saves).
    SaveResult Cancel(ConfigurationLists& lists, IUserDialogs& ui, std::string* why = nullptr);

  private:
    OptionRow* MutableOption(int tag);

    const ConfigurationStore& store_;
    std::string fileName_;
    std::string name_;
    bool nameEnabled_ = false;
    std::vector<std::string> sectionNames_;
    std::vector<CategoryRow> categories_;
    std::vector<OptionRow> options_;
    std::vector<std::string> problems_;
    bool modified_ = false;
    std::optional<int> focused_;
};

// The example of `section` in code_example.txt, "\n" (any letter case)
// turned into CR LF; nullopt when the file does not exist.
std::optional<std::string> CodeExample(const ConfigurationStore& store, const std::string& section);

}  // namespace lumetra::app
