// lumetra-cli indent: re-indent source files with a configuration of the
// data folder, through the same formatter runs as the desktop program.

#include <filesystem>
#include <ostream>

#include "app/formatter_config.h"
#include "app/indent_config.h"
#include "cli/commands.h"
#include "export/memo.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/paths.h"

namespace lumetra::cli {

const char* const kIndentUsage =
    "usage: lumetra-cli indent [--config NAME] [-o OUT] FILE\n"
    "       lumetra-cli indent [--config NAME] --in-place FILE...\n"
    "       lumetra-cli indent --list-configs\n"
    "\n"
    "Re-indents C and C++ source with an indent configuration of the data folder\n"
    "(config/cpp/NAME.ini; the default configuration unless --config names another).\n"
    "\n"
    "  -o OUT          write the indented FILE to OUT instead of standard output\n"
    "  --in-place      rewrite every FILE, keeping its previous text as FILE.bak\n"
    "  --list-configs  list the configurations, the default one marked\n"
    "\n"
    "A configuration that does not exist is replaced by the default one, with a warning.\n"
    "The exit status is 1 when a file could not be indented.\n";

namespace {

struct IndentOptions {
    std::string config;
    std::string output;
    bool inPlace = false;
    bool list = false;
    std::vector<std::string> files;
};

int Usage(std::ostream& err, const std::string& message) {
    err << "lumetra-cli: " << message << "\n" << kIndentUsage;
    return kExitUsage;
}

void Warn(std::ostream& err, const std::string& message) {
    err << "lumetra-cli: warning: " << message << "\n";
}

int ListConfigurations(const app::ConfigurationStore& store, std::ostream& out) {
    for (const std::string& name : store.ReadList()) {
        out << name;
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

void ReportFormatter(const app::IndentResult& result, std::ostream& err) {
    err << result.messages;
    if (!result.messages.empty() && result.messages.back() != '\n') err << "\n";
}

}  // namespace

int IndentCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    IndentOptions opt;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        if (a == "--config") {
            if (!value(opt.config)) return Usage(err, "--config needs a name");
            if (opt.config.empty()) return Usage(err, "--config needs a name");
        } else if (a.rfind("--config=", 0) == 0) {
            opt.config = a.substr(9);
            if (opt.config.empty()) return Usage(err, "--config needs a name");
        } else if (a == "-o" || a == "--output") {
            if (!value(opt.output)) return Usage(err, a + " needs a path");
        } else if (a == "--in-place" || a == "-i") {
            opt.inPlace = true;
        } else if (a == "--list-configs") {
            opt.list = true;
        } else if (a == "-h" || a == "--help") {
            out << kIndentUsage;
            return kExitOk;
        } else if (a == "--") {
            opt.files.insert(opt.files.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage(err, "unknown option " + a);
        } else {
            opt.files.push_back(a);
        }
    }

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
        if (!problem.empty()) return Usage(err, "--config \"" + opt.config + "\": " + problem);
    }
    const std::string name = ChooseConfiguration(store, opt.config, err);

    if (opt.inPlace) {
        // The formatter gets whole paths; it does not share our folder.
        std::vector<std::string> files;
        for (const std::string& f : opt.files) {
            std::error_code ec;
            const auto absolute = std::filesystem::absolute(f, ec);
            files.push_back(ec ? f : absolute.string());
        }
        const app::IndentResult result = app::RunCodeIndenterOnList(store, name, files);
        ReportFormatter(result, err);
        if (result.status != app::IndentResult::Status::Done || !result.skipped.empty()) {
            err << "lumetra-cli: " << app::DescribeIndentResult(result).text << "\n";
            return kExitFailed;
        }
        return kExitOk;
    }

    exporting::TDCMemo input;
    input.LoadFromFile(opt.files[0]);
    exporting::TDCMemo output;
    if (!input.IsEmpty()) {
        const app::IndentResult result = app::RunCodeIndenter(store, name, input, output);
        ReportFormatter(result, err);
        if (result.status != app::IndentResult::Status::Done) {
            err << "lumetra-cli: " << app::DescribeIndentResult(result).text << "\n";
            return kExitFailed;
        }
    }
    const std::string text = output.Text();
    if (opt.output.empty()) {
        out << text;
        out.flush();
        return out.good() ? kExitOk : kExitFailed;
    }
    platform::WriteFileAtomically(opt.output, text);
    return kExitOk;
}

}  // namespace lumetra::cli
