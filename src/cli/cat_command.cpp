// lumetra-cli cat: colour source files for the terminal, or dump the
// tokenizer's line states and attribute runs.

#include <unistd.h>

#include <cstdlib>
#include <ostream>

#include "app/export/colouring_scheme.h"
#include "app/export/terminal_theme.h"
#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/stdio_pipes.h"
#include "cli/terminal.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/source_text.h"
#include "syntax/dump.h"
#include "syntax/parser.h"

namespace lumetra::cli {

int CatCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedArgs opt = ParseArguments(Command::Cat, args);
    if (!opt.error.empty()) return UsageError(err, Command::Cat, opt.error);
    if (opt.help) {
        out << HelpText(Command::Cat);
        return kExitOk;
    }
    if (opt.operands.empty()) return UsageError(err, Command::Cat, "no file to colour");
    if (const std::string problem = CheckStandardInputOperands(opt.operands); !problem.empty()) {
        return UsageError(err, Command::Cat, problem);
    }

    // The text styles of the theme; the built-in ones when the default
    // theme is not there.
    syntax::TMemoEnvOptions styles;
    if (const std::string theme = opt.Get("--theme", "default");
        opt.Has("--theme") || !app::ThemeNames(platform::DataFolder()).empty()) {
        if (const std::string problem = app::LoadTheme(platform::DataFolder(), theme, styles);
            !problem.empty()) {
            if (!opt.Has("--theme")) {
                styles.ResetToDefaults();
            } else {
                return UsageError(err, Command::Cat, "--theme: " + OneLine(problem));
            }
        }
    }
    syntax::TSyntaxParser parser(styles);
    const std::string scheme = opt.Get("--scheme");
    std::string schemeWarning;
    if (const std::string problem =
            app::LoadColouringScheme(parser, scheme, platform::DataFolder(), &schemeWarning);
        !problem.empty()) {
        err << "lumetra-cli: " << OneLine(problem, {scheme}) << "\n";
        return kExitFailed;
    }
    if (!schemeWarning.empty()) err << "lumetra-cli: warning: " << OneLine(schemeWarning) << "\n";

    // Sources only: the scheme and the other files of the data folder are
    // read under the default limit.
    platform::SetInputSizeLimit(MaxInputSize(opt), "--max-input-size");
    const bool dump = opt.Has("--dump");
    // The terminal's own background unless --background asks for the
    // theme's; colours as the terminal can show them.
    const TerminalOptions terminal{
        opt.Has("--background") && !opt.Has("--no-background"),
        ChooseColorDepth(opt.Get("--color", "auto"), ::isatty(STDOUT_FILENO) == 1,
                         std::getenv("NO_COLOR"), std::getenv("COLORTERM"))};
    int status = kExitOk;
    for (const auto& file : opt.operands) {
        std::string text;
        try {
            // The program's text: no byte-order mark, UTF-16 as text.
            text = platform::DecodeSourceBytes(file == "-" ? ReadStandardInput()
                                                           : platform::ReadFileBytes(file))
                       .text;
        } catch (const Error& e) {
            err << "lumetra-cli: " << OneLine(e.what(), {file}) << "\n";
            status = kExitFailed;
            continue;
        }
        if (dump) {
            if (opt.operands.size() > 1) out << "==> " << EscapeControls(file) << " <==\n";
            out << syntax::DumpColouring(parser, text);
        } else {
            WriteColoured(out, parser, text, terminal);
        }
        // Output nobody can see is not worth making; main reports why.
        if (!out.flush()) break;
    }
    return status;
}

}  // namespace lumetra::cli
