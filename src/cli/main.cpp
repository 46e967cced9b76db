// lumetra-cli: the headless front end.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/options.h"

namespace {

using namespace lumetra::cli;

const CommandSpec* CommandNamed(const std::string& name) {
    for (const CommandSpec& c : CommandTable()) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

int Help(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::cout << MainHelpText();
        return kExitOk;
    }
    if (args.size() == 1 && args[0] == "--markdown") {
        std::cout << OptionsMarkdown();
        return kExitOk;
    }
    if (args.size() == 1) {
        if (const CommandSpec* c = CommandNamed(args[0])) {
            std::cout << HelpText(c->command);
            return kExitOk;
        }
    }
    std::cerr << "lumetra-cli: help takes a command name or --markdown, not \""
              << EscapeControls(args[0]) << "\"\nsee 'lumetra-cli help'\n";
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    if (argc < 2) {
        std::cerr << MainHelpText();
        return kExitUsage;
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    try {
        if (command == "cat") return CatCommand(args, std::cout, std::cerr);
        if (command == "convert") return ConvertCommand(args, std::cout, std::cerr);
        if (command == "indent") return IndentCommand(args, std::cout, std::cerr);
        if (command == "help" || command == "--help" || command == "-h") return Help(args);
        if (command == "version" || command == "--version") {
            std::cout << "lumetra-cli 1.0.0\n";
            return kExitOk;
        }
        std::cerr << "lumetra-cli: unknown command " << EscapeControls(command)
                  << "\nsee 'lumetra-cli help'\n";
        return kExitUsage;
    } catch (const std::exception& e) {
        std::cerr << "lumetra-cli: " << OneLine(e.what(), args) << "\n";
        return kExitFailed;
    }
}
