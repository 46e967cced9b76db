#pragma once
// The one table of lumetra-cli's options. Parsing, every --help text and the
// README's option lists are made from it, so they cannot drift apart.

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::cli {

enum class Command : unsigned { Cat = 1, Convert = 2, Indent = 4 };

// The formats convert writes, as bits of OptionEntry::formats.
enum Format : unsigned {
    kHtml = 1,
    kRtf = 2,
    kPdf = 4,
    kXls = 8,
    kWk1 = 16,
    kWb1 = 32,
    kSvg = 64,
    kBmp = 128,
    kPng = 256,
    kJpg = 512,
    kSheets = kXls | kWk1 | kWb1,
    kRaster = kBmp | kPng | kJpg,
    kPictures = kSvg | kRaster,
    kPaged = kPdf | kSheets | kPictures,
    kAllFormats = 1023,
};

enum class ValueKind {
    Flag,  // takes no value
    Text,  // any text, also empty
    Name,  // non-empty text
    Path,  // non-empty path
    // The right and bottom edges of the text area in pixels: whole numbers
    // up to 100000 that leave room for one line of text (one character
    // across, one line down; app::MinimumTextArea).
    TextRight,
    TextBottom,
    Count,       // a whole number from OptionEntry::min to OptionEntry::max
    Scale,       // a number from 0.1 to 10
    Size,        // a number of bytes, with an optional K, M or G (powers of 1024)
    Choice,      // one of `choices`, ignoring ASCII case
    ChoiceList,  // comma-separated `choices`
};

struct OptionEntry {
    std::string_view name;   // the long form, "--paper"
    std::string_view alias;  // a short form ("-o") or ""
    ValueKind kind = ValueKind::Flag;
    std::string_view valueName;  // shown in help ("PATH", "PX")
    std::vector<std::string> choices;
    std::string_view help;
    std::string defaultValue;  // shown in help; "" when there is none to show
    unsigned commands = 0;     // Command bits
    unsigned formats = kAllFormats;
    int max = 0;  // the largest Count
    int min = 0;  // the smallest Count
};

const std::vector<OptionEntry>& OptionTable();

// The whole numbers a Count, TextRight or TextBottom option takes: the one
// range the parser holds values to and its message states. nullopt for the
// other kinds.
struct WholeRange {
    int min = 0;
    int max = 0;
};
std::optional<WholeRange> RangeOf(const OptionEntry& o);

// The text of a command: its name, usage lines, what it does, and what
// follows the option list.
struct CommandEntry {
    Command command;
    std::string_view name;
    std::vector<std::string> usage;  // without "lumetra-cli NAME "
    std::string_view summary;        // one line for the top-level help
    std::string_view description;
    std::string_view epilogue;
};
const std::vector<CommandEntry>& CommandTable();
const CommandEntry& EntryOf(Command command);

struct ParsedArgs {
    std::map<std::string, std::string, std::less<>> values;  // by long name; flags hold "1"
    std::vector<std::string> operands;
    bool help = false;
    std::string error;  // one line naming the option and what it takes

    bool Has(std::string_view name) const { return values.find(name) != values.end(); }
    std::string Get(std::string_view name, std::string fallback = {}) const;
};

// Parses a command's arguments: "--name value", "--name=value", an alias
// with its value as the next argument, flags, "--" ending the options, "-"
// as an operand. Choice values come back in lower case. On the first problem
// `error` is set and parsing stops.
ParsedArgs ParseArguments(Command command, const std::vector<std::string>& args);

// One line when an option given is not one of `format`'s (a Format bit);
// "" when all fit.
std::string CheckFormat(const ParsedArgs& parsed, Format format, std::string_view formatName);

// A Scale value: a decimal number from 0.1 to 10; nothing when it is not one.
std::optional<double> ParseScale(std::string_view text);

// A Size value in bytes: digits with an optional K, M or G suffix (either
// case), at least 1 byte and at most 1024G; nothing when it is not one.
std::optional<std::uint64_t> ParseSize(std::string_view text);

// The limit --max-input-size gives (or its default) in bytes.
std::uint64_t MaxInputSize(const ParsedArgs& parsed);

// A command's --help text, and the top-level help.
std::string HelpText(Command command);
std::string MainHelpText();
// The option list of every command in Markdown, each between the marker
// lines "<!-- BEGIN lumetra-cli NAME options -->" and "<!-- END ... -->",
// which is how README.md carries them.
std::string OptionsMarkdown();

// Each command's section of the manual page, as roff between the marker
// lines ".\" BEGIN lumetra-cli NAME command" and ".\" END ..." (the page
// docs/man/lumetra-cli.1 holds them; scripts/update-option-lists rewrites
// them).
std::string CommandsRoff();

// Writes the one-line usage error and the pointer to the command's help;
// returns the exit status of a wrong command line.
int UsageError(std::ostream& err, Command command, std::string_view message);

}  // namespace lumetra::cli
