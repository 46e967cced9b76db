// lumetra-cli: the headless front end.

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/settings.h"
#include "cli/commands.h"
#include "cli/format_list.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/stdout_buffer.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/run_cleanup.h"

namespace {

using namespace lumetra::cli;

const CommandEntry* CommandNamed(const std::string& name) {
    for (const CommandEntry& c : CommandTable()) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

int Help(const std::vector<std::string>& args, std::ostream& out) {
    if (args.empty()) {
        out << MainHelpText();
        return kExitOk;
    }
    if (args.size() == 1 && args[0] == "--markdown") {
        out << OptionsMarkdown();
        return kExitOk;
    }
    if (args.size() == 1 && args[0] == "--roff") {
        out << CommandsRoff();
        return kExitOk;
    }
    if (args.size() == 1) {
        if (const CommandEntry* c = CommandNamed(args[0])) {
            out << HelpText(c->command);
            return kExitOk;
        }
    }
    std::cerr << "lumetra-cli: help takes a command name, --markdown or --roff, not \""
              << EscapeControls(args[0]) << "\"\nsee 'lumetra-cli help'\n";
    return kExitUsage;
}

int RunCommand(const std::string& command, const std::vector<std::string>& args,
               std::ostream& out) {
    try {
        if (command == "cat") return CatCommand(args, out, std::cerr);
        if (command == "convert") return ConvertCommand(args, out, std::cerr);
        if (command == "indent") return IndentCommand(args, out, std::cerr);
        if (command == "help" || command == "--help" || command == "-h") return Help(args, out);
        if (command == "version" || command == "--version") {
            out << "lumetra-cli " LUMETRA_VERSION "\n";
            return kExitOk;
        }
        if (command == "--list-formats") {
            if (!args.empty()) {
                std::cerr << "lumetra-cli: --list-formats takes no arguments\n";
                return kExitUsage;
            }
            out << FormatList();
            return kExitOk;
        }
        std::cerr << "lumetra-cli: unknown command " << EscapeControls(command)
                  << "\nsee 'lumetra-cli help'\n";
        return kExitUsage;
    } catch (const lumetra::EFCreateError& e) {
        // A file of the data folder that cannot be written may be so because
        // the per-user data folder could not be made: the user hears why.
        std::string why;
        if (const std::string problem = lumetra::platform::DataFolderProblem();
            !problem.empty() && e.path().starts_with(lumetra::platform::DataFolder())) {
            why = "; " + problem;
        }
        std::cerr << "lumetra-cli: " << OneLine(e.what() + why, args) << "\n";
        return kExitFailed;
    } catch (const std::exception& e) {
        std::cerr << "lumetra-cli: " << OneLine(e.what(), args) << "\n";
        return kExitFailed;
    }
}

// What was wrong in the settings files, once each, after the command that
// read them.
void ReportSettingsWarnings() {
    for (const std::string& warning : lumetra::app::TakeSettingsWarnings()) {
        std::cerr << "lumetra-cli: warning: " << OneLine(warning) << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    // First, before any thread exists: an interrupted run ends its tools and
    // removes its work files.
    lumetra::platform::EndRunOnSignals();
    // A reader that goes away (| head) makes writing fail with EPIPE, which
    // is reported, instead of killing the run before it removes its files.
    ::signal(SIGPIPE, SIG_IGN);
    std::ios::sync_with_stdio(false);
    if (argc < 2) {
        std::cerr << MainHelpText();
        return kExitUsage;
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    // Every byte meant for standard output goes through this buffer, so a
    // full disk or a failing device is reported, also at the final flush.
    FdOutputBuffer outBuffer(STDOUT_FILENO);
    std::ostream out(&outBuffer);
    int status = RunCommand(command, args, out);
    ReportSettingsWarnings();
    out.flush();
    if (outBuffer.Error() != 0) {
        std::cerr << "lumetra-cli: cannot write to standard output: "
                  << OneLine(std::strerror(outBuffer.Error())) << "\n";
        status = kExitFailed;
    }
    return status;
}
