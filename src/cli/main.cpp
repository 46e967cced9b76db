// lumetra-cli: the headless front end.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace {

const char* const kUsage =
    "usage: lumetra-cli COMMAND [ARGS...]\n"
    "\n"
    "Commands:\n"
    "  cat FILE...      print source files coloured for the terminal (cat --help)\n"
    "  convert --to html|rtf FILE... [-o OUT]\n"
    "                   export source files with their colours (convert --help)\n"
    "  indent [--config NAME] FILE [-o OUT] | --in-place FILE... | --list-configs\n"
    "                   re-indent source files with a configuration (indent --help)\n"
    "  help             show this text\n"
    "  version          show the version\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace lumetra::cli;
    std::ios::sync_with_stdio(false);
    if (argc < 2) {
        std::cerr << kUsage;
        return kExitUsage;
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    try {
        if (command == "cat") return CatCommand(args, std::cout, std::cerr);
        if (command == "convert") return ConvertCommand(args, std::cout, std::cerr);
        if (command == "indent") return IndentCommand(args, std::cout, std::cerr);
        if (command == "help" || command == "--help" || command == "-h") {
            std::cout << kUsage;
            return kExitOk;
        }
        if (command == "version" || command == "--version") {
            std::cout << "lumetra-cli 1.0.0\n";
            return kExitOk;
        }
        std::cerr << "lumetra-cli: unknown command " << command << "\n" << kUsage;
        return kExitUsage;
    } catch (const std::exception& e) {
        std::cerr << "lumetra-cli: " << e.what() << "\n";
        return kExitFailed;
    }
}
