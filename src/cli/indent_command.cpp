// lumetra-cli indent: re-indent source files with a configuration of the
// data folder, through the same formatter runs as the desktop program.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "app/indent/formatter_config.h"
#include "app/indent/indent_config.h"
#include "app/settings.h"
#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/stdio_pipes.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/source_text.h"

namespace lumetra::cli {

namespace {

int Usage(std::ostream& err, const std::string& message) {
    return UsageError(err, Command::Indent, message);
}

void Warn(std::ostream& err, const std::string& message) {
    err << "lumetra-cli: warning: " << OneLine(message) << "\n";
}

int ListConfigurations(const app::ConfigurationStore& store, std::ostream& out) {
    // The list is a file anyone may have written into: its names must not
    // reach the terminal as escape sequences.
    for (const std::string& name : store.ReadList()) {
        out << EscapeControls(name);
        if (store.IsDefault(name)) out << "  (default)";
        if (!store.Exists(name)) out << "  (no file)";
        out << "\n";
    }
    return kExitOk;
}

// The configuration to use: the one named when it exists, else the default.
std::string ChooseConfiguration(const app::ConfigurationStore& store, const std::string& asked,
                                std::ostream& err) {
    std::string name = store.DefaultName();
    if (!app::ConfigNameProblem(name).empty()) {
        Warn(err,
             "the default configuration name \"" + name + "\" is not usable; using \"standard\"");
        name = "standard";
    }
    if (!asked.empty()) {
        if (store.Exists(asked)) return asked;
        Warn(err,
             "there is no configuration \"" + asked + "\"; using the default \"" + name + "\"");
    }
    if (!store.Exists(name)) {
        Warn(err, "the configuration \"" + name +
                      "\" has no file; the formatter uses its own default style");
    }
    return name;
}

// What the formatter wrote, line by line without control characters, then
// a line for each file that was not indented (by the name the user gave,
// `given`, for the path in `files`), or one line for what went wrong.
int ReportFailure(const app::IndentResult& result, const std::vector<std::string>& files,
                  const std::vector<std::string>& given, std::ostream& err) {
    std::string_view messages = result.messages;
    while (!messages.empty()) {
        const std::size_t end = messages.find('\n');
        const std::string line = OneLine(messages.substr(0, end), files);
        if (!line.empty()) err << line << "\n";
        messages = end == std::string_view::npos ? std::string_view() : messages.substr(end + 1);
    }
    // In the order the user gave the files (the formatter takes them last
    // first).
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& name = given.size() == files.size() ? given[i] : files[i];
        for (const auto& [file, reason] : result.notIndented) {
            if (file != files[i]) continue;
            err << "lumetra-cli: " << Quoted(name)
                << " was not indented: " << OneLine(reason, {files[i], name}) << "\n";
        }
    }
    if (result.status == app::IndentResult::Status::Done) {
        for (const std::string& f : result.skipped) {
            err << "lumetra-cli: " << Quoted(f)
                << " was not indented: its name cannot be passed to the formatter\n";
        }
        return result.skipped.empty() ? kExitOk : kExitFailed;
    }
    if (result.status == app::IndentResult::Status::Failed) {
        // Every file the formatter named is above; say so when it named none.
        if (result.notIndented.empty()) {
            err << "lumetra-cli: the formatter could not indent "
                << (files.size() == 1 ? Quoted(given.empty() ? files.front() : given.front())
                                      : std::string("every file"));
            if (result.exitStatus > 128) {
                err << " (it ended with signal " << result.exitStatus - 128 << ")";
            } else if (!result.messages.empty()) {
                err << " (its messages are above)";
            }
            err << "\n";
        }
    } else if (result.status == app::IndentResult::Status::NotStarted) {
        const std::string formatter =
            platform::JoinPath(platform::DataFolder(), std::string(app::data_files::kFormatter));
        err << "lumetra-cli: cannot start the formatter " << Quoted(formatter)
            << "; nothing was indented\n";
    } else {
        err << "lumetra-cli: " << OneLine(app::DescribeIndentResult(result).text, files) << "\n";
    }
    return kExitFailed;
}

// True when both names are one existing file (links and other spellings
// included).
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace

int IndentCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedArgs parsed = ParseArguments(Command::Indent, args);
    if (!parsed.error.empty()) return Usage(err, parsed.error);
    if (parsed.help) {
        out << HelpText(Command::Indent);
        return kExitOk;
    }
    struct {
        std::string config, output;
        bool inPlace, list;
        std::vector<std::string> files;
    } const opt{parsed.Get("--config"), parsed.Get("--output"), parsed.Has("--in-place"),
                parsed.Has("--list-configs"), parsed.operands};

    const app::ConfigurationStore store(platform::DataFolder());
    if (opt.list) return ListConfigurations(store, out);
    if (opt.files.empty()) return Usage(err, "no file to indent");
    if (opt.inPlace && !opt.output.empty())
        return Usage(err, "-o and --in-place exclude each other");
    if (!opt.inPlace && opt.files.size() > 1) {
        return Usage(err, "one file at a time, or --in-place for several");
    }
    if (!opt.config.empty()) {
        const std::string problem = app::ConfigNameProblem(opt.config);
        if (!problem.empty()) return Usage(err, "--config " + Quoted(opt.config) + ": " + problem);
    }
    const std::string name = ChooseConfiguration(store, opt.config, err);

    if (const std::string problem = CheckStandardInputOperands(opt.files); !problem.empty()) {
        return Usage(err, problem);
    }
    if (opt.inPlace && std::find(opt.files.begin(), opt.files.end(), "-") != opt.files.end()) {
        return Usage(err,
                     "--in-place cannot rewrite standard input; name a file called '-' as ./-");
    }

    if (opt.inPlace) {
        // The formatter gets whole paths; it does not share our folder.
        std::vector<std::string> files;
        for (const std::string& f : opt.files) {
            std::error_code ec;
            const auto absolute = std::filesystem::absolute(f, ec);
            files.push_back(ec ? f : absolute.string());
        }
        return ReportFailure(
            app::RunCodeIndenterOnList(store, name, files, {}, {}, app::WorkFiles::Private), files,
            opt.files, err);
    }

    const std::string& source = opt.files[0];
    // -o over the source would lose it without a backup.
    if (!opt.output.empty() && opt.output != "-" && source != "-" && SameFile(opt.output, source)) {
        return Usage(err, "-o " + Quoted(opt.output) + " is the source " + Quoted(source) +
                              "; --in-place rewrites a file and keeps a backup");
    }
    // The source only: the configurations are read under the default limit.
    platform::SetInputSizeLimit(MaxInputSize(parsed), "--max-input-size");
    std::string text;
    try {
        // The text without its byte-order mark, UTF-16 as UTF-8: what the
        // formatter can read.
        text = platform::DecodeSourceBytes(source == "-" ? ReadStandardInput()
                                                         : platform::ReadFileBytes(source))
                   .text;
    } catch (const Error& e) {
        err << "lumetra-cli: " << OneLine(e.what(), {source}) << "\n";
        return kExitFailed;
    }
    // The text goes to the formatter as it is and its bytes come back: no
    // line end is added or changed, as --in-place leaves the file.
    std::string formatted;
    const std::string userName = source == "-" ? "stdin" : source;
    const app::IndentResult result = app::IndentText(store, name, text, userName, formatted);
    if (result.status != app::IndentResult::Status::Done &&
        result.status != app::IndentResult::Status::NothingToDo) {
        return ReportFailure(result, {userName}, {userName}, err);
    }
    // Warnings of a run that succeeded.
    if (result.status == app::IndentResult::Status::Done) {
        ReportFailure(result, {userName}, {userName}, err);
    }
    if (opt.output.empty() || opt.output == "-") {
        out << formatted;
        out.flush();
        return out.good() ? kExitOk : kExitFailed;
    }
    try {
        platform::WriteFileAtomically(opt.output, formatted);
    } catch (const Error& e) {
        err << "lumetra-cli: " << OneLine(e.what(), {opt.output}) << "\n";
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace lumetra::cli
