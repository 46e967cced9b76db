#pragma once
// Re-indentation through the formatter of the data folder (GC.exe).
//
// A configuration (config/cpp/NAME.ini) becomes the formatter's option file
// NAME.cfg. The open file's text is formatted through the work file
// Indent.cpp; a list of files is formatted in place, each keeping a .bak
// copy.
//
// Where those files are is the caller's choice (WorkFiles). The desktop
// program keeps the data folder's names, where its user sees them
// (config/cpp/NAME.cfg is left in place); its runs take turns on them (an
// advisory lock on the data folder), so one never reads another's work file
// or option file. Headless runs keep both in a folder of their own
// (platform/run_folder.h), readable by their user only, and touch nothing
// in the data folder, so any number of them run side by side.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/indent/indent_config.h"
#include "app/user_messages.h"
#include "app/work_files.h"
#include "platform/error.h"

namespace lumetra::exporting {
class TDCMemo;
}
namespace lumetra::platform {
class IniFile;
}

namespace lumetra::app {

// A configuration whose option file would make the formatter do more than
// style: a section whose line the formatter reads as one of its own
// switches (-file- names a file to rewrite, -in_cfg- another option file,
// -bak- asks for backups). The message names the .ini and the section.
class EConfigOption : public Error {
  public:
    using Error::Error;
};

// The option file's text for a configuration: CR LF lines, an empty first
// line, then "-" + option + value per option section in file order:
// numeric and boolean values bare, "no-" before a boolean's name when its
// value is 0, every other value in double quotes. An empty text when no
// section gives a line. Throws EConfigOption for a section whose line the
// formatter would read as a switch, or one that is no option at all.
std::string BuildFormatterConfig(const platform::IniFile& ini);

// The section of the .ini that gave each line of BuildFormatterConfig's text
// (index 0 is line 1, the empty first line, which has none).
std::vector<std::string> FormatterConfigSections(const platform::IniFile& ini);

// The formatter's messages with the user's names in them: "CFG:LINE" of an
// option line becomes the .ini and its section, and `workFile` becomes
// `userFile` (the lines of a piece are the same in both). `sections` is
// FormatterConfigSections of the .ini; `firstOptionLine` is the line of the
// option file that holds its first (empty) line.
std::string MessagesForUser(std::string_view messages, const std::string& cfg,
                            const std::string& ini, const std::vector<std::string>& sections,
                            int firstOptionLine, const std::string& workFile = {},
                            const std::string& userFile = {});

// Writes NAME.cfg from NAME.ini (a missing .ini gives an empty .cfg) and
// returns its path. EConfigName, EFCreateError.
std::string WriteFormatterConfig(const ConfigurationStore& store, const std::string& name);

// The option file of a list run: "-bak-", then one " -file-\"PATH\"" line per
// file, the last file first, then the lines of `config`.
std::string ListFormatterConfig(std::string_view config, const std::vector<std::string>& files);

// "{D}GC.exe" -file-"{W}" -in_cfg-"{C}"  and  "{D}GC.exe" -in_cfg-"{C}",
// every path quoted so that the formatter gets it whole whatever it holds.
std::string SingleFileFormatterCommandLine(const std::string& dataFolder,
                                           const std::string& workFile, const std::string& config);
std::string ListFormatterCommandLine(const std::string& dataFolder, const std::string& config);

struct IndentResult {
    enum class Status {
        NothingToDo,  // the input editor is empty
        Done,
        NotStarted,  // the formatter could not be started
        TimedOut,    // still running after the tool runner's last cycle
        Failed,      // it ended with a non-zero status: a file could not be formatted
        Busy,        // another run held the work file the whole time
    };
    Status status = Status::NothingToDo;
    int exitStatus = -1;
    // What the formatter wrote on standard error, but for the files it
    // could not format, which are in notIndented.
    std::string messages;
    // Each file the formatter could not format, with the reason, in the
    // order of its messages.
    std::vector<std::pair<std::string, std::string>> notIndented;
    std::vector<std::string> skipped;  // list entries no option file line can name
};

// The message box for a result other than Done (or Done with skipped
// files); the list run's Done message is kIndentDone. A failure names every
// file that was not indented, with the reason.
UserMessage DescribeIndentResult(const IndentResult& result);

inline const UserMessage kIndentDone{
    MessageIcon::Information, "Done",
    "All files were indented, backup copies were made as FILE_NAME.cpp.bak"};

// The open file: formats `input`'s text with configuration `name` through
// Indent.cpp and, when the formatter succeeded, gives `output` the result.
// `input` saves its text to the work file, which makes the work file its
// document name (an HTML export afterwards carries it as its title).
// `pump` is called in every wait step. EConfigName, EFCreateError, Error
// (no work folder).
IndentResult RunCodeIndenter(const ConfigurationStore& store, const std::string& name,
                             exporting::TDCMemo& input, exporting::TDCMemo& output,
                             const std::function<void()>& pump = {},
                             WorkFiles workFiles = WorkFiles::DataFolder);

// One file's bytes formatted with configuration `name`, exactly as the
// formatter leaves them: what an in-place run makes of the file, with no
// line end added or changed (the editor's road above gives every line a
// line end). Work files of the run's own; `userFile` names the text in the
// formatter's messages. `formatted` is set when the result is Done.
IndentResult IndentText(const ConfigurationStore& store, const std::string& name,
                        std::string_view text, const std::string& userFile, std::string& formatted);

// The Multiple Files list: formats every file in place, with .bak copies.
// `progress` gets the runner's cycle number (1..151).
IndentResult RunCodeIndenterOnList(const ConfigurationStore& store, const std::string& name,
                                   const std::vector<std::string>& files,
                                   const std::function<void(int)>& progress = {},
                                   const std::function<void()>& pump = {},
                                   WorkFiles workFiles = WorkFiles::DataFolder);

}  // namespace lumetra::app
