#include "app/indent/formatter_config.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/settings.h"
#include "export/memo.h"
#include "formatter/rewrite.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/run_cleanup.h"
#include "platform/run_folder.h"

namespace lumetra::app {

namespace {

constexpr const char* kCrLf = "\r\n";

std::string Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// The lines of a text as a string list loads them: split at CR LF or LF.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(pos, end - pos));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        pos = end + 1;
    }
    return lines;
}

// Runs of several processes on one data folder take turns on its work file
// and its option files (a list run writes its files into NAME.cfg, which a
// run of the same configuration must not read): an advisory lock on the
// folder itself, waited for as long as the tool runner would wait for a tool.
class WorkFileLock {
  public:
    WorkFileLock(const std::string& dataFolder, const std::function<void()>& pump) {
        fd_ = ::open(dataFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) {
            held_ = true;  // no folder to lock: the run reports its own errors
            return;
        }
        for (int step = 0; step <= platform::kToolMaxCycles; ++step) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (pump) pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(platform::kToolCycleMs));
        }
    }
    ~WorkFileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    WorkFileLock(const WorkFileLock&) = delete;
    WorkFileLock& operator=(const WorkFileLock&) = delete;
    bool Held() const { return held_; }

  private:
    int fd_ = -1;
    bool held_ = false;
};

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

IndentResult Busy() {
    IndentResult busy;
    busy.status = IndentResult::Status::Busy;
    return busy;
}

// A file no other user may read: the work copy of a source and the option
// file (which names the files of a list).
void WritePrivateFile(const std::string& path, std::string_view bytes) {
    platform::AtomicFile file(path);
    file.SetOwnerAndMode(::geteuid(), ::getegid(), 0600);
    file.Write(bytes);
    file.Commit();
}

// Where one run keeps its option file and its work file: the data folder's
// names, taken in turns, or a folder of the run's own.
class IndentFiles {
  public:
    IndentFiles(const ConfigurationStore& store, const std::string& name, WorkFiles where,
                const std::function<void()>& pump) {
        if (where == WorkFiles::DataFolder) {
            lock_ = std::make_unique<WorkFileLock>(store.DataFolder(), pump);
            config_ = store.CfgPath(name);
            work_ =
                platform::JoinPath(store.DataFolder(), std::string(data_files::kFormatterWorkFile));
        } else {
            folder_ = std::make_unique<platform::RunWorkFolder>("indent");
            config_ = folder_->File(std::filesystem::path(store.CfgPath(name)).filename().string());
            work_ = folder_->File(data_files::kFormatterWorkFile);
        }
    }
    bool Held() const { return lock_ == nullptr || lock_->Held(); }
    bool Private() const { return folder_ != nullptr; }
    const std::string& Config() const { return config_; }
    const std::string& Work() const { return work_; }

    // The option file, NAME.cfg beside the .ini or the run's own copy.
    void WriteConfig(std::string_view text) const {
        if (Private()) {
            WritePrivateFile(config_, text);
        } else {
            platform::WriteFileAtomically(config_, text);
        }
    }

  private:
    std::unique_ptr<WorkFileLock> lock_;
    std::unique_ptr<platform::RunWorkFolder> folder_;
    std::string config_;
    std::string work_;
};

IndentResult FromRun(const platform::ToolRun& run) {
    IndentResult result;
    result.exitStatus = run.exitStatus;
    if (!run.started) {
        result.status = IndentResult::Status::NotStarted;
    } else if (!run.exited) {
        result.status = IndentResult::Status::TimedOut;
    } else if (run.exitStatus != 0) {
        result.status = IndentResult::Status::Failed;
    } else {
        result.status = IndentResult::Status::Done;
    }
    return result;
}

// Takes the lines of the formatter's messages that name a file of `files`
// as not formatted out of `messages`, into `result.notIndented`; `userNames`
// (same order, may be empty) are the names the user knows the files by.
void TakeNotIndented(std::string& messages, const std::vector<std::string>& files,
                     const std::vector<std::string>& userNames, IndentResult& result) {
    std::string rest;
    size_t pos = 0;
    while (pos < messages.size()) {
        size_t end = messages.find('\n', pos);
        if (end == std::string::npos) end = messages.size();
        const std::string_view line(messages.data() + pos, end - pos);
        pos = end + 1;
        bool taken = false;
        for (size_t i = 0; i < files.size() && !taken; ++i) {
            if (auto reason = formatter::NotFormattedReason(line, files[i])) {
                result.notIndented.emplace_back(i < userNames.size() ? userNames[i] : files[i],
                                                std::move(*reason));
                taken = true;
            }
        }
        if (!taken) {
            rest += line;
            rest += '\n';
        }
    }
    messages = std::move(rest);
}

struct OptionLine {
    std::string section;
    std::string line;  // "-" + name + value
};

// What the formatter takes for its own switches rather than a style option,
// at the start of an option file's line.
constexpr std::string_view kSwitches[] = {"-file-", "-in_cfg-", "-bak-"};

// Empty when the formatter reads `line` as a style option, else why not.
std::string SwitchProblem(std::string_view line) {
    for (std::string_view sw : kSwitches) {
        if (line.starts_with(sw)) {
            return "the formatter reads \"" + std::string(sw) +
                   "\" as its own switch, not as a style option";
        }
    }
    // "--..." is no option the formatter takes either.
    if (line.size() < 2 || line[1] == '-') return "an option name cannot start with '-'";
    return {};
}

std::vector<OptionLine> OptionLines(const platform::IniFile& ini) {
    std::vector<OptionLine> lines;
    for (const std::string& rawSection : ini.ReadSections()) {
        const std::string section = Trim(rawSection);
        if (section.empty() || SameName(section, "Categories")) continue;
        const std::string type = ini.ReadString(rawSection, "Editor Type", "");
        std::string value = Trim(ini.ReadString(rawSection, "Value", ""));
        if (value.empty()) value = Trim(ini.ReadString(rawSection, "Default Value", ""));
        if (value.empty()) continue;
        std::string name = section;
        if (type == "boolean" && value == "0") name = "no-" + section;
        if (type != "boolean" && type != "numeric") value = "\"" + value + "\"";
        OptionLine option{section, "-" + name + value};
        // A line that named a file to rewrite would let a configuration
        // change any file the user may write, silently.
        const std::string problem = SwitchProblem(option.line);
        if (!problem.empty()) {
            throw EConfigOption("configuration \"" + ini.FileName() + "\", section [" + section +
                                "]: " + problem + "; nothing was indented");
        }
        lines.push_back(std::move(option));
    }
    return lines;
}

}  // namespace

std::string BuildFormatterConfig(const platform::IniFile& ini) {
    std::string text;
    for (const OptionLine& option : OptionLines(ini)) {
        text += kCrLf;
        text += option.line;
    }
    // Every line is written followed by CR LF; the text before the first
    // CR LF is the empty first line.
    if (text.empty()) return text;
    return text + kCrLf;
}

std::vector<std::string> FormatterConfigSections(const platform::IniFile& ini) {
    std::vector<std::string> sections{""};
    for (OptionLine& option : OptionLines(ini)) sections.push_back(std::move(option.section));
    return sections;
}

std::string MessagesForUser(std::string_view messages, const std::string& cfg,
                            const std::string& ini, const std::vector<std::string>& sections,
                            int firstOptionLine, const std::string& workFile,
                            const std::string& userFile) {
    std::string out;
    for (std::string line : SplitLines(messages)) {
        const std::string origin = cfg + ":";
        const size_t at = line.find(origin);
        if (!cfg.empty() && at != std::string::npos) {
            size_t end = at + origin.size();
            int number = 0;
            while (end < line.size() && line[end] >= '0' && line[end] <= '9' && number < 1000000) {
                number = number * 10 + (line[end++] - '0');
            }
            const int index = number - firstOptionLine;
            if (index > 0 && index < static_cast<int>(sections.size())) {
                line.replace(at, end - at,
                             "configuration \"" + ini + "\", section [" +
                                 sections[static_cast<size_t>(index)] + "]");
            }
        }
        if (!userFile.empty()) ReplaceAll(line, workFile, userFile);
        out += line + "\n";
    }
    return out;
}

namespace {

// The option file's text of the configuration a run uses. With nothing to
// go by, the user hears that the style is not theirs.
std::string OptionsOfRun(const platform::IniFile& ini) {
    std::string options = BuildFormatterConfig(ini);
    if (options.empty()) NoteConfigurationWithoutOptions(ini.FileName());
    return options;
}

}  // namespace

std::string WriteFormatterConfig(const ConfigurationStore& store, const std::string& name) {
    const platform::IniFile ini(store.IniPath(name));
    const std::string cfg = store.CfgPath(name);
    platform::WriteFileAtomically(cfg, OptionsOfRun(ini));
    return cfg;
}

std::string ListFormatterConfig(std::string_view config, const std::vector<std::string>& files) {
    std::vector<std::string> lines = SplitLines(config);
    std::vector<std::string> head{"-bak-"};
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        head.push_back(" -file-\"" + *it + "\"");
    }
    lines.insert(lines.begin(), head.begin(), head.end());
    std::string text;
    for (const std::string& line : lines) text += line + kCrLf;
    return text;
}

std::string SingleFileFormatterCommandLine(const std::string& dataFolder,
                                           const std::string& workFile, const std::string& config) {
    using platform::QuoteArgument;
    // The file paths are glued to their switches, so none can be read as an
    // option of its own.
    return QuoteArgument(platform::PathArgument(
               platform::JoinPath(dataFolder, std::string(data_files::kFormatter)))) +
           " -file-" + QuoteArgument(workFile) + " -in_cfg-" + QuoteArgument(config);
}

std::string ListFormatterCommandLine(const std::string& dataFolder, const std::string& config) {
    using platform::QuoteArgument;
    return QuoteArgument(platform::PathArgument(
               platform::JoinPath(dataFolder, std::string(data_files::kFormatter)))) +
           " -in_cfg-" + QuoteArgument(config);
}

UserMessage DescribeIndentResult(const IndentResult& result) {
    using Status = IndentResult::Status;
    std::string text;
    switch (result.status) {
        case Status::NothingToDo:
            return {MessageIcon::Information, "Indent", "There is no text to indent."};
        case Status::Done:
            if (result.skipped.empty()) return kIndentDone;
            text =
                "These files were not indented: their names cannot be passed to the "
                "formatter:";
            for (const std::string& f : result.skipped) text += "\n" + f;
            return {MessageIcon::Warning, "Indent", text};
        case Status::NotStarted:
            return {MessageIcon::Error, "Indent",
                    "The formatter GC.exe of the data folder could not be started. Nothing was "
                    "indented."};
        case Status::TimedOut:
            return {MessageIcon::Error, "Indent",
                    "The formatter did not finish in time and was stopped. The text was not "
                    "indented."};
        case Status::Busy:
            return {MessageIcon::Error, "Indent",
                    "Another indentation is using the data folder's work file; try again."};
        case Status::Failed:
            if (!result.notIndented.empty()) {
                text = result.notIndented.size() == 1 ? "This file was not indented:"
                                                      : "These files were not indented:";
                for (const auto& [file, reason] : result.notIndented) {
                    text += "\n" + file + ": " + reason;
                }
            } else {
                text = "The formatter could not indent every file";
                if (result.exitStatus > 128) {
                    const char* what = ::sigdescr_np(result.exitStatus - 128);
                    text += " (it ended with signal " + std::to_string(result.exitStatus - 128) +
                            (what != nullptr ? std::string(", ") + what : std::string()) + ")";
                }
                if (!result.messages.empty()) text += ":";
            }
            if (!result.messages.empty()) text += "\n" + Trim(result.messages);
            return {MessageIcon::Error, "Indent", text};
    }
    return {};
}

namespace {

// The open file's road: the text goes into the work file (`writeWork`), the
// formatter rewrites it, and its bytes are the result.
IndentResult IndentThroughWorkFile(const ConfigurationStore& store, const std::string& name,
                                   WorkFiles where, const std::string& userFile,
                                   const std::function<void(const std::string&)>& writeWork,
                                   std::string& formatted, const std::function<void()>& pump) {
    const std::string iniPath = store.IniPath(name);  // a name that may not be one is refused first
    const IndentFiles files(store, name, where, pump);
    if (!files.Held()) return Busy();
    const platform::IniFile ini(iniPath);
    files.WriteConfig(OptionsOfRun(ini));
    const std::string& work = files.Work();
    const platform::RunPath removedIfInterrupted(work);
    writeWork(work);

    std::string errors;
    platform::ToolRunHooks hooks;
    hooks.pump = pump;
    hooks.errorOutput = &errors;
    const platform::ToolRun run = platform::RunConsoleTool(
        SingleFileFormatterCommandLine(store.DataFolder(), work, files.Config()), hooks);
    // The formatter only sees the work file; its messages are the user's.
    IndentResult result = FromRun(run);
    TakeNotIndented(errors, {work}, {userFile}, result);
    for (auto& entry : result.notIndented) ReplaceAll(entry.second, work, userFile);
    result.messages = MessagesForUser(errors, files.Config(), iniPath, FormatterConfigSections(ini),
                                      1, work, userFile);
    // Only a formatter that finished well has a result to show; the work
    // file of any other run holds the unformatted text.
    if (result.status == IndentResult::Status::Done) {
        try {
            formatted = platform::ReadFileBytes(work);
        } catch (const Error& e) {
            result.status = IndentResult::Status::Failed;
            result.messages += e.what();
        }
    }
    ::unlink(work.c_str());
    return result;
}

}  // namespace

IndentResult RunCodeIndenter(const ConfigurationStore& store, const std::string& name,
                             exporting::TDCMemo& input, exporting::TDCMemo& output,
                             const std::function<void()>& pump, WorkFiles workFiles) {
    if (input.IsEmpty()) return {};
    const std::string userFile = input.DocumentName();
    std::string formatted;
    const IndentResult result = IndentThroughWorkFile(
        store, name, workFiles, userFile,
        [&](const std::string& work) {
            // Made the user's alone before their text goes in; saving keeps
            // the mode of the file it replaces.
            WritePrivateFile(work, "");
            input.SaveToFile(work);
        },
        formatted, pump);
    if (result.status == IndentResult::Status::Done) output.SetText(formatted);
    return result;
}

IndentResult IndentText(const ConfigurationStore& store, const std::string& name,
                        std::string_view text, const std::string& userFile,
                        std::string& formatted) {
    formatted.clear();
    if (text.empty()) {
        (void)store.IniPath(name);
        return {};
    }
    return IndentThroughWorkFile(store, name, WorkFiles::Private, userFile,
                                 [&](const std::string& work) { WritePrivateFile(work, text); },
                                 formatted, {});
}

IndentResult RunCodeIndenterOnList(const ConfigurationStore& store, const std::string& name,
                                   const std::vector<std::string>& files,
                                   const std::function<void(int)>& progress,
                                   const std::function<void()>& pump, WorkFiles workFiles) {
    const std::string iniPath = store.IniPath(name);
    const IndentFiles where(store, name, workFiles, pump);
    if (!where.Held()) return Busy();
    const platform::IniFile ini(iniPath);
    const std::string config = OptionsOfRun(ini);
    // A line of the option file cannot name a file whose name holds a line
    // break.
    std::vector<std::string> listed;
    std::vector<std::string> skipped;
    for (const std::string& f : files) {
        (f.find_first_of("\r\n") == std::string::npos ? listed : skipped).push_back(f);
    }
    where.WriteConfig(ListFormatterConfig(config, listed));

    std::string errors;
    const platform::ToolRun run = platform::RunConsoleToolWithProgress(
        ListFormatterCommandLine(store.DataFolder(), where.Config()),
        progress ? progress : [](int) {}, pump, &errors);
    // The option file's empty line follows "-bak-" and one line per file.
    const int firstOptionLine = 2 + static_cast<int>(listed.size());
    IndentResult result = FromRun(run);
    TakeNotIndented(errors, listed, {}, result);
    result.messages = MessagesForUser(errors, where.Config(), iniPath, FormatterConfigSections(ini),
                                      firstOptionLine);
    result.skipped = std::move(skipped);
    return result;
}

}  // namespace lumetra::app
