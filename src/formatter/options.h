#pragma once
// What the formatter is asked to do: its command line and option file.
//
// The option file (named by -in_cfg-) holds one item per line:
//   -bak-                 keep a copy of each file as <file>.bak
//    -file-"PATH"         a file to format (leading blanks allowed)
//   -NameVALUE            a style option, VALUE bare (numbers, booleans)
//   -Name"VALUE"          a style option with a text value
//   -no-Name0             a boolean style option switched off
// Empty lines are skipped. The command line takes the same items, plus
// -in_cfg-PATH; after the Windows splitting rules the quotes of -file-"PATH"
// are already gone.

#include <string>
#include <string_view>
#include <vector>

#include "formatter/option_ranges.h"

namespace lumetra::formatter {

// A style option as written, without its leading '-' ("IndentWidth4",
// "no-SortIncludes0", "BasedOnStyle\"LLVM\"").
struct RawOption {
    std::string text;
    std::string origin;  // "file:line" or "command line", for messages
};

// A style option taken apart.
struct StyleOption {
    std::string name;
    std::string value;
    bool quoted = false;   // the value was in double quotes
    bool negated = false;  // -no-Name: the boolean is off whatever the value
    std::string origin;
};

struct FormatterJob {
    std::vector<RawOption> options;
    std::vector<std::string> files;  // in the order given, each once
    bool backup = false;
    std::string configFile;
    bool help = false;
    std::vector<std::string> messages;  // items that were ignored, and why
};

// Reads the command line (without the program name). The option file is
// read when -in_cfg- names one; a missing or unreadable one is reported in
// `messages` (the files are still formatted, without its options).
FormatterJob ParseCommandLine(const std::vector<std::string>& args);

// Adds the items of an option file's text to `job`; `source` names the file
// in messages.
void ParseOptionFile(std::string_view text, const std::string& source, FormatterJob& job);

// Splits "NameVALUE" at the longest name in `knownNames` that starts it.
// Returns false, with the name set to the text up to the value, when no
// known name fits.
bool SplitOption(const RawOption& raw, const std::vector<std::string>& knownNames,
                 StyleOption& out);

}  // namespace lumetra::formatter
