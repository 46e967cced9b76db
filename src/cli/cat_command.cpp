// lumetra-cli cat: colour source files for the terminal, or dump the
// tokenizer's line states and attribute runs.

#include <ostream>

#include "cli/commands.h"
#include "cli/scheme.h"
#include "cli/terminal.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "syntax/dump.h"
#include "syntax/parser.h"

namespace lumetra::cli {

const char* const kCatUsage =
    "usage: lumetra-cli cat [--scheme PATH] [--dump] [--no-background] FILE...\n"
    "\n"
    "Prints each FILE coloured with 24-bit terminal colours.\n"
    "\n"
    "  --scheme PATH     colour with this scheme file instead of the data folder's cpp.sch\n"
    "  --dump            print, per line, the line state in hex and the attribute runs\n"
    "                    (start-end:attr, inclusive byte offsets) instead of the text\n"
    "  --no-background   leave the terminal's own background\n";

namespace {

struct CatOptions {
    std::string scheme;
    bool dump = false;
    bool background = true;
    std::vector<std::string> files;
};

}  // namespace

int CatCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CatOptions opt;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--scheme") {
            if (i + 1 >= args.size()) {
                err << "lumetra-cli: --scheme needs a path\n" << kCatUsage;
                return kExitUsage;
            }
            opt.scheme = args[++i];
        } else if (a == "--dump") {
            opt.dump = true;
        } else if (a == "--no-background") {
            opt.background = false;
        } else if (a == "-h" || a == "--help") {
            out << kCatUsage;
            return kExitOk;
        } else if (a == "--") {
            opt.files.insert(opt.files.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        } else if (a.size() > 1 && a[0] == '-') {
            err << "lumetra-cli: unknown option " << a << "\n" << kCatUsage;
            return kExitUsage;
        } else {
            opt.files.push_back(a);
        }
    }
    if (opt.files.empty()) {
        err << "lumetra-cli: no file to colour\n" << kCatUsage;
        return kExitUsage;
    }

    syntax::TSyntaxParser parser;
    if (!LoadColouringScheme(parser, opt.scheme, err)) return kExitFailed;

    int status = kExitOk;
    for (const auto& file : opt.files) {
        std::string text;
        try {
            text = platform::ReadFileBytes(file);
        } catch (const Error& e) {
            err << "lumetra-cli: " << e.what() << "\n";
            status = kExitFailed;
            continue;
        }
        if (opt.dump) {
            if (opt.files.size() > 1) out << "==> " << file << " <==\n";
            out << syntax::DumpColouring(parser, text);
        } else {
            WriteColoured(out, parser, text, TerminalOptions{opt.background});
        }
        out.flush();
    }
    return status;
}

}  // namespace lumetra::cli
