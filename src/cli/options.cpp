/*
 * Holds one table of options and one of commands, each built once on first use, and derives the
 * rest from them. ParseArguments finds each argument's entry for the command, takes its value
 * inline, from the next argument or not at all, and checks it by kind. The help text, the Markdown
 * and roff lists and --list-formats all read the same tables, so an option is added by adding its
 * entry. Entries carry bit masks of commands and of formats; Groups orders them by format mask for
 * every help form.
 */
#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <ostream>
#include <span>

#include "app/export/paged_setup.h"
#include "app/settings.h"
#include "cli/commands.h"
#include "cli/messages.h"

namespace lumetra::cli {

namespace {

// Far above any real source file.
constexpr std::string_view kDefaultMaxInputSize = "256M";

// Far above the cores of any machine this runs on.
constexpr int kMaxJobs = 256;

// An entry's commands field is an OR of these values, which Applies tests with a bitwise AND. kAll
// gives an entry to every command, as for --max-input-size and --help.
constexpr unsigned kCat = static_cast<unsigned>(Command::Cat);
constexpr unsigned kConvert = static_cast<unsigned>(Command::Convert);
constexpr unsigned kIndent = static_cast<unsigned>(Command::Indent);
constexpr unsigned kAll = kCat | kConvert | kIndent;

// The names of a value table in its own order, used as an option's choices.
template <class T>
std::vector<std::string> Names(std::span<const app::NamedValue<T>> named) {
    std::vector<std::string> names;
    for (const auto& n : named) names.emplace_back(n.name);
    return names;
}

// The permission names plus all and none; the ChoiceList check accepts these two like any other
// item.
std::vector<std::string> PermissionChoices() {
    std::vector<std::string> names = Names(app::PermissionNames());
    names.emplace_back("all");
    names.emplace_back("none");
    return names;
}

// Entry fields in order: long name, alias, value kind, value name for help, choices, help, the
// default as help shows it, the commands mask, then, where given, the formats mask, the maximum
// and the minimum of a count. The default is only shown; ParseArguments stores just what was
// typed, and callers supply their own fallback to Get.
std::vector<OptionEntry> MakeTable() {
    using K = ValueKind;
    // The built-in page size, as text for the defaults that help shows for --text-width and
    // --text-height.
    const std::string width = std::to_string(app::Options::kDefaultPdfPageWidth);
    const std::string height = std::to_string(app::Options::kDefaultPdfPageHeight);
    // A long name may appear twice only for different commands, as --output for convert and indent
    // or --background as text for convert and as a flag for cat. Find takes the first entry that
    // applies to the command.
    return {
        {"--to",
         "",
         K::Choice,
         "FORMAT",
         {"html", "rtf", "pdf", "xls", "wk1", "wb1", "svg", "png", "jpg", "bmp"},
         "the output format",
         "",
         kConvert},
        {"--output",
         "-o",
         K::Path,
         "OUT",
         {},
         "with one FILE, the output file (the format's extension is added when OUT has none); an "
         "existing folder (or OUT ending in '/') receives every output. Without -o each output "
         "is written next to its source, the source's extension replaced: main.cpp -> "
         "main.html, Makefile -> Makefile.html. -o - writes the one output to standard output",
         "",
         kConvert},
        {"--output",
         "-o",
         K::Path,
         "OUT",
         {},
         "write the indented FILE to OUT instead of standard output",
         "",
         kIndent},
        {"--scheme",
         "",
         K::Path,
         "PATH",
         {},
         "colour with this scheme file instead of the data folder's cpp.sch",
         "",
         kCat | kConvert},
        {"--dump",
         "",
         K::Flag,
         "",
         {},
         "print, per line, the line state in hex and the attribute runs (start-end:attr, "
         "inclusive byte offsets) instead of the text",
         "",
         kCat},
        {"--no-background",
         "",
         K::Flag,
         "",
         {},
         "leave the terminal's own background (the default)",
         "",
         kCat},
        {"--no-clean",
         "",
         K::Flag,
         "",
         {},
         "leave HTML pages as the exporter wrote them (no cleaner run)",
         "",
         kConvert,
         kHtml},
        {"--paper", "", K::Choice, "NAME", Names(app::PaperNames()), "the paper", "a4", kConvert,
         kPaged},
        {"--landscape",
         "",
         K::Flag,
         "",
         {},
         "turn the paper (default portrait)",
         "",
         kConvert,
         kPaged},
        {"--text-width",
         "",
         K::TextRight,
         "PX",
         {},
         "right edge of the text area in pixels (96 per inch) from the paper's left edge; a "
         "text area that does not fit the paper is made to end 25 pixels before its edge",
         "Options.ini's General/PDF Page Width, else " + width,
         kConvert,
         kPaged},
        {"--text-height",
         "",
         K::TextBottom,
         "PX",
         {},
         "bottom edge of the text area in pixels from the paper's top edge, fitted like the width",
         "Options.ini's General/PDF Page Height, else " + height,
         kConvert,
         kPaged},
        {"--embed-fonts", "", K::Choice, "MODE", Names(app::FontEmbeddingNames()),
         "how the fonts go into the file (with none, readers use their own Courier New or "
         "Liberation Mono)",
         "none", kConvert, kPdf},
        {"--compress", "", K::Choice, "LEVEL", Names(app::CompressionNames()),
         "the compression of the page content", "max", kConvert, kPdf},
        {"--title", "", K::Text, "TEXT", {}, "the document's title", "", kConvert, kPdf},
        {"--author", "", K::Text, "TEXT", {}, "the document's author", "", kConvert, kPdf},
        {"--encrypt",
         "",
         K::Choice,
         "BITS",
         {"40", "128"},
         "protect the file with RC4 keys of this many bits",
         "",
         kConvert,
         kPdf},
        {"--user-password-file",
         "",
         K::Path,
         "F",
         {},
         "the password that opens the file, from the first line of F (without it anyone can "
         "open the file); needs --encrypt",
         "",
         kConvert,
         kPdf},
        {"--owner-password-file",
         "",
         K::Path,
         "F",
         {},
         "the password that lifts the restrictions, from the first line of F; needs --encrypt",
         "",
         kConvert,
         kPdf},
        {"--allow", "", K::ChoiceList, "LIST", PermissionChoices(),
         "what the user may do (with --encrypt), comma-separated", "all", kConvert, kPdf},
        {"--pages-per-sheet",
         "",
         K::Count,
         "N",
         {},
         "start a new worksheet every N pages (0: all pages in one worksheet); a worksheet that "
         "is full goes on in the next whatever N says",
         "0",
         kConvert,
         kXls,
         65535},
        {"--grid-lines",
         "",
         K::Flag,
         "",
         {},
         "print the worksheets' grid lines",
         "",
         kConvert,
         kXls},
        {"--code-page",
         "",
         K::Choice,
         "CP",
         {"auto", "1250", "1251", "1252", "1253", "1254", "1255", "1256", "1257", "1258", "874",
          "932", "936", "949", "950"},
         "the Windows code page of the cell text (the format holds no other); auto takes, per "
         "file, the first that holds all its text, Windows-1252 when that does, Japanese (932), "
         "Chinese (936, 950) or Korean (949) only for text in those scripts, and warns about "
         "characters written as '?'",
         "auto",
         kConvert,
         kXls},
        {"--auto-format",
         "",
         K::Flag,
         "",
         {},
         "make numbers, currency amounts and times in the text numeric cells, read in the "
         "locale's notation",
         "",
         kConvert,
         kSheets},
        {"--column-spacing",
         "",
         K::Count,
         "N",
         {},
         "number the used columns again with N empty columns between them (default: columns as "
         "the text lies on the page)",
         "",
         kConvert,
         kSheets,
         app::kMaxColumnSpacing},
        {"--row-spacing",
         "",
         K::Count,
         "N",
         {},
         "leave N empty rows between rows of text (default: rows as the text lies on the page)",
         "",
         kConvert,
         kSheets,
         app::kMaxRowSpacing},
        {"--scale",
         "",
         K::Scale,
         "F",
         {},
         "make each page's picture F times the page's size in pixels at 96 per inch (A4: 794 x "
         "1123), from 0.1 to 10",
         "1",
         kConvert,
         kRaster},
        {"--background",
         "",
         K::Text,
         "COLOR",
         {},
         "the pages' background: #RRGGBB or a colour name such as white or clInfoBk",
         "white",
         kConvert,
         kRaster},
        {"--quality",
         "",
         K::Count,
         "N",
         {},
         "the JPEG quality, from 1 (smallest) to 100 (best)",
         "100",
         kConvert,
         kJpg,
         app::kMaxJpegQuality,
         app::kMinJpegQuality},
        {"--progressive", "", K::Flag, "", {}, "write progressive JPEG", "", kConvert, kJpg},
        {"--monochrome",
         "",
         K::Flag,
         "",
         {},
         "black and white pages (JPEG: shades of grey)",
         "",
         kConvert,
         kBmp | kJpg},
        {"--png-colors", "", K::Choice, "TYPE", Names(app::PngColorNames()), "the PNG colour type",
         "rgb", kConvert, kPng},
        // Code printing: line numbers, tabs, page decoration, one document of
        // many files, HTML for the web.
        {"--line-numbers",
         "",
         K::Flag,
         "",
         {},
         "number the lines, right-aligned in grey (HTML: left out of a selection; PDF: left out "
         "of copied and extracted text)",
         "",
         kConvert,
         kHtml | kRtf | kPaged},
        {"--tab-size",
         "",
         K::Count,
         "N",
         {},
         "tab stops every N columns (1 to 32) instead of the editor's",
         "",
         kConvert,
         kHtml | kPaged,
         32,
         1},
        {"--header",
         "",
         K::Text,
         "TEXT",
         {},
         "a line above the text of every page; fields: %f the file's name, %p the page number, "
         "%P the page count, %d the date (YYYY-MM-DD), %% a percent sign",
         "",
         kConvert,
         kPaged},
        {"--footer",
         "",
         K::Text,
         "TEXT",
         {},
         "a line below the text of every page; fields as --header",
         "",
         kConvert,
         kPaged},
        {"--wrap",
         "",
         K::Flag,
         "",
         {},
         "continue a line too long for the page on an indented line behind a hooked arrow",
         "",
         kConvert,
         kPaged},
        {"--merge",
         "",
         K::Flag,
         "",
         {},
         "write every FILE into the one PDF -o names, each from a new page, with an outline "
         "entry per file and, under it, per namespace, class and function",
         "",
         kConvert,
         kPdf},
        {"--html-fragment",
         "",
         K::Flag,
         "",
         {},
         "write only the coloured block (a <pre> element) to paste into a page; no cleaner",
         "",
         kConvert,
         kHtml},
        {"--html-css",
         "",
         K::Flag,
         "",
         {},
         "style with classes and one style sheet instead of inline styles (with --html-fragment "
         "the sheet goes to a .css file beside the fragment); no cleaner",
         "",
         kConvert,
         kHtml},
        {"--config",
         "",
         K::Name,
         "NAME",
         {},
         "use the configuration config/cpp/NAME.ini of the data folder instead of the default "
         "one (see --list-configs)",
         "",
         kIndent},
        {"--in-place",
         "-i",
         K::Flag,
         "",
         {},
         "rewrite every FILE, keeping its previous text as FILE.bak",
         "",
         kIndent},
        {"--list-configs",
         "",
         K::Flag,
         "",
         {},
         "list the configurations, the default one marked",
         "",
         kIndent},
        // Pipes, parallel runs and the terminal's colours.
        {"--name",
         "",
         K::Name,
         "NAME",
         {},
         "the name standard input (FILE '-') goes by: the output's title and, without -o, its "
         "file name as if NAME were the source",
         "stdin",
         kConvert},
        {"--jobs",
         "-j",
         K::Count,
         "N",
         {},
         "convert N files at once; the outputs and messages are those of one at a time",
         "the number of cores",
         kConvert,
         kAllFormats,
         kMaxJobs,
         1},
        {"--list-formats",
         "",
         K::Flag,
         "",
         {},
         "list the formats with their file extensions",
         "",
         kConvert},
        {"--color",
         "",
         K::Choice,
         "WHEN",
         {"auto", "always", "never"},
         "colour the text: auto colours a terminal only, and nothing when NO_COLOR is set; "
         "24-bit colours when COLORTERM is truecolor or 24bit, else the 256-colour palette",
         "auto",
         kCat},
        {"--theme",
         "",
         K::Name,
         "NAME",
         {},
         "the text styles: a theme of the data folder's themes folder (shipped: default, dark)",
         "default",
         kCat},
        {"--background",
         "",
         K::Flag,
         "",
         {},
         "paint the theme's backgrounds instead of leaving the terminal's own",
         "",
         kCat},
        {"--max-input-size",
         "",
         K::Size,
         "SIZE",
         {},
         "refuse a source larger than SIZE bytes (K, M or G: times 1024, 1024^2, 1024^3), so "
         "a device or an endless pipe given as a source cannot fill the memory; the file is "
         "reported and the exit status is 1 (indent --in-place: the formatter reads the files, "
         "up to its own limit of 256M)",
         std::string(kDefaultMaxInputSize),
         kAll},
        {"--help", "-h", K::Flag, "", {}, "show this help", "", kAll},
    };
}

// Each command: its enum value, name, usage lines, one-line summary, description and epilogue.
// MainHelpText rewrites only the first usage line, and the table order is the order of every help
// listing.
std::vector<CommandEntry> MakeCommands() {
    return {
        {Command::Cat,
         "cat",
         {"[OPTION...] FILE..."},
         "print source files coloured for the terminal",
         "Prints each FILE coloured for the terminal; FILE '-' is standard input.",
         "The exit status is 1 when a file or the scheme could not be read (the other files are "
         "still printed)."},
        {Command::Convert,
         "convert",
         {"--to FORMAT [OPTION...] [-o OUT] FILE..."},
         "export source files with their colours",
         "Exports each FILE with its syntax colours. FORMAT is html, rtf, pdf, xls (Excel "
         "5.0/95), wk1 (Lotus 1-2-3), wb1 (QuattroPro for Windows), or one picture a page: svg, "
         "png, jpg or bmp (the page number goes before the extension: main1.png, main2.png). "
         "FILE '-' is standard input (a file called '-' is ./-).",
         "Empty files are skipped. The exit status is 1 when any file could not be exported. "
         "With SOURCE_DATE_EPOCH set (seconds since 1970), every date written is that moment, so "
         "two runs give the same bytes."},
        {Command::Indent,
         "indent",
         {"[--config NAME] [-o OUT] FILE", "[--config NAME] --in-place FILE...", "--list-configs"},
         "re-indent source files with a configuration",
         "Re-indents C and C++ source with an indent configuration of the data folder. FILE "
         "'-' is standard input, -o - standard output.",
         "A configuration that does not exist is replaced by the default one, with a warning. "
         "The exit status is 1 when a file could not be indented."},
    };
}

// True when the entry's commands mask has the command's bit.
bool Applies(const OptionEntry& o, Command command) {
    return (o.commands & static_cast<unsigned>(command)) != 0;
}

// An exact match on the long name or the alias; an empty alias never matches, so "" cannot find an
// alias-less entry.
const OptionEntry* Find(Command command, std::string_view name) {
    for (const OptionEntry& o : OptionTable()) {
        if (Applies(o, command) && (o.name == name || (!o.alias.empty() && o.alias == name))) {
            return &o;
        }
    }
    return nullptr;
}

// ASCII letters only, without the locale: other bytes, UTF-8 included, pass unchanged.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// "a, b or c".
std::string Alternatives(const std::vector<std::string>& items, std::string_view last) {
    // {"a", "b", "c"} gives "a, b or c", two items give "a or b", one gives just it, and none
    // gives "".
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += i + 1 == items.size() ? std::string(" ") + std::string(last) + " " : ", ";
        text += items[i];
    }
    return text;
}

// The shortest text that reads back as `v`, without the locale.
std::string Shortest(double v) {
    char text[32];
    // to_chars without a precision writes the shortest text that reads back to the same double,
    // such as "2.5" or "10", independent of the locale.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    return std::string(text, end);
}

// What an option's value must be, after "needs".
std::string Expected(const OptionEntry& o) {
    // The text after "needs" in every complaint. The three whole-number kinds read their bounds
    // from RangeOf, which returns a range for exactly those kinds, so the dereference below always
    // has a value.
    switch (o.kind) {
        case ValueKind::Flag:
            return "no value";
        case ValueKind::Text:
            return "a text";
        case ValueKind::Name:
            return "a name";
        case ValueKind::Path:
            return "a path";
        case ValueKind::TextRight:
        case ValueKind::TextBottom:
        case ValueKind::Count: {
            const WholeRange range = *RangeOf(o);
            return std::string(o.kind == ValueKind::Count ? "a whole number from "
                                                          : "a whole number of pixels from ") +
                   std::to_string(range.min) + " to " + std::to_string(range.max);
        }
        case ValueKind::Scale:
            return "a number from " + Shortest(app::kMinImageScale) + " to " +
                   Shortest(app::kMaxImageScale);
        case ValueKind::Size:
            return "a size in bytes such as 4096, 512K, 64M or 1G";
        case ValueKind::Choice:
            // With two choices this reads "40 or 128", as for --encrypt; with more, "one of auto,
            // always or never".
            return (o.choices.size() > 2 ? "one of " : "") + Alternatives(o.choices, "or");
        case ValueKind::ChoiceList:
            return "a comma-separated list of " + Alternatives(o.choices, "or");
    }
    return "";
}

// Exact, case-sensitive match. Check lower-cases the typed value first, so --to PDF matches pdf.
bool IsChoice(const OptionEntry& o, std::string_view value) {
    for (const std::string& c : o.choices) {
        if (c == value) return true;
    }
    return false;
}

// "" when `value` suits `o`, else the one-line complaint.
std::string Check(const OptionEntry& o, const std::string& typed, std::string& value) {
    // Built before Choice and ChoiceList lower-case the value, so the complaint quotes the user's
    // own spelling, control bytes escaped.
    const std::string bad =
        typed + " needs " + Expected(o) + ", not \"" + EscapeControls(value) + "\"";
    switch (o.kind) {
        // A flag reaches here with the value "1". Text takes anything, including an empty value.
        case ValueKind::Flag:
        case ValueKind::Text:
            return "";
        case ValueKind::Name:
        case ValueKind::Path:
            // A name or a path may not be empty: --config= gives "--config needs a name".
            return value.empty() ? typed + " needs " + Expected(o) : "";
        case ValueKind::TextRight:
        case ValueKind::TextBottom: {
            const WholeRange range = *RangeOf(o);
            int v = 0;
            // The whole value must be digits with an optional leading '-' ("800px", "+800" or "
            // 800" fail). A value above the maximum gets the plain complaint; one below the
            // minimum gets the longer reason built next.
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
            if (ec != std::errc() || end != value.data() + value.size() || v > range.max) {
                return bad;
            }
            if (v >= range.min) return "";
            // Less than a line of text gives a page per character, or none.
            const app::TextAreaMinimum least = app::MinimumTextArea();
            const bool right = o.kind == ValueKind::TextRight;
            const std::string start = std::to_string(static_cast<int>(app::kTextAreaOrigin));
            return bad + ": the text area starts " + start + " pixels from the paper's " +
                   (right ? "left edge and a character of " : "top edge and a line of ") +
                   least.font + " is " +
                   (right ? std::to_string(least.characterWidth) + " pixels wide"
                          : std::to_string(least.lineHeight) + " pixels high");
        }
        case ValueKind::Count: {
            const WholeRange range = *RangeOf(o);
            int v = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
            // The range is inclusive at both ends: --tab-size 0 or 33 gives "--tab-size needs a
            // whole number from 1 to 32, not "0"" (or "33").
            const bool ok = ec == std::errc() && end == value.data() + value.size() &&
                            v >= range.min && v <= range.max;
            return ok ? "" : bad;
        }
        case ValueKind::Scale:
            // The parsed scale is dropped here; the caller parses the stored text again when it
            // needs the number.
            return ParseScale(value) ? "" : bad;
        case ValueKind::Size:
            // As with the scale, only validity is kept; MaxInputSize parses the stored text again.
            return ParseSize(value) ? "" : bad;
        case ValueKind::Choice:
            // Lower-cased in place, so the stored value is the choice as the table spells it: --to
            // PDF stores pdf.
            value = Lower(value);
            return IsChoice(o, value) ? "" : bad;
        case ValueKind::ChoiceList: {
            // The whole list is lower-cased and stored as typed otherwise, spaces and empty items
            // included. Each item, trimmed of spaces, must be a choice; empty items are skipped.
            // "a, B,," passes when a and b are choices.
            value = Lower(value);
            std::string_view rest = value;
            while (!rest.empty()) {
                const std::size_t comma = rest.find(',');
                std::string_view item = rest.substr(0, comma);
                while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
                while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
                // After the last item the rest is emptied, which ends the loop.
                rest =
                    comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
                if (!item.empty() && !IsChoice(o, item)) {
                    // The complaint quotes only the offending item, not the whole list.
                    return typed + " needs " + Expected(o) + ", not \"" + EscapeControls(item) +
                           "\"";
                }
            }
            return "";
        }
    }
    return "";
}

// Words of `text` wrapped to lines of at most `width` characters, every line
// but the first indented by `indent` spaces.
std::string Wrap(std::string_view text, std::size_t firstColumn, std::size_t indent,
                 std::size_t width) {
    // Greedy wrapping: a word stays on the line while column, one space and the word fit in width.
    // Otherwise it opens a new line at indent. Width 10 from column 0 turns "aaaa bbbb cc" into
    // "aaaa bbbb" and "cc" on the next line, since 9 + 1 + 2 > 10.
    std::string out;
    std::size_t column = firstColumn;
    bool lineStart = true;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        // Several spaces in a row give empty words, which are skipped, so they collapse into one.
        if (word.empty()) continue;
        // The first word of a line is never moved, so a word longer than the width stands alone
        // and is not split.
        if (!lineStart && column + 1 + word.size() > width) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            lineStart = true;
        }
        if (!lineStart) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineStart = false;
    }
    return out;
}

// The option's forms as help shows them: "-o, --output OUT".
std::string Forms(const OptionEntry& o) {
    // Alias first: "-o, --output OUT". A flag has no value name: "-i, --in-place".
    std::string forms;
    if (!o.alias.empty()) forms += std::string(o.alias) + ", ";
    forms += o.name;
    if (o.kind != ValueKind::Flag) forms += " " + std::string(o.valueName);
    return forms;
}

// The help of an option with its choices and default.
std::string Explanation(const OptionEntry& o, bool markdown) {
    // Choices are listed after a colon with the default marked, as --color's text ending ": auto
    // (default), always or never". Other kinds append "(default: X)" only when the entry has a
    // default.
    std::string text(o.help);
    // Backticks mark choices as code only in the Markdown list.
    auto code = [markdown](const std::string& s) { return markdown ? "`" + s + "`" : s; };
    if (o.kind == ValueKind::Choice || o.kind == ValueKind::ChoiceList) {
        std::vector<std::string> shown;
        for (const std::string& c : o.choices) {
            shown.push_back(code(c) + (c == o.defaultValue ? " (default)" : ""));
        }
        text += ": " + Alternatives(shown, "or");
    } else if (!o.defaultValue.empty()) {
        text += " (default: " + o.defaultValue + ")";
    }
    return text;
}

// Names come in the fixed order of --to's list, whatever the bit values: kBmp | kJpg gives "jpg or
// bmp".
std::string FormatNote(unsigned formats) {
    std::vector<std::string> names;
    if (formats & kHtml) names.emplace_back("html");
    if (formats & kRtf) names.emplace_back("rtf");
    if (formats & kPdf) names.emplace_back("pdf");
    if (formats & kXls) names.emplace_back("xls");
    if (formats & kWk1) names.emplace_back("wk1");
    if (formats & kWb1) names.emplace_back("wb1");
    if (formats & kSvg) names.emplace_back("svg");
    if (formats & kPng) names.emplace_back("png");
    if (formats & kJpg) names.emplace_back("jpg");
    if (formats & kBmp) names.emplace_back("bmp");
    return Alternatives(names, "or");
}

// The options of `command` in table order, grouped by the formats they
// belong to (those of every format first).
std::vector<std::pair<unsigned, std::vector<const OptionEntry*>>> Groups(Command command) {
    // Options are grouped by an exact match of their formats mask, so kHtml | kRtf | kPaged forms
    // its own group apart from kHtml. Groups keep the order of their first option, and options
    // keep table order within a group.
    std::vector<std::pair<unsigned, std::vector<const OptionEntry*>>> groups;
    for (const OptionEntry& o : OptionTable()) {
        if (!Applies(o, command)) continue;
        auto it = groups.begin();
        while (it != groups.end() && it->first != o.formats) ++it;
        if (it == groups.end()) {
            groups.push_back({o.formats, {}});
            it = groups.end() - 1;
        }
        it->second.push_back(&o);
    }
    // stable_partition moves the all-formats group to the front and leaves the order of the others
    // as it is.
    std::stable_partition(groups.begin(), groups.end(),
                          [](const auto& g) { return g.first == kAllFormats; });
    return groups;
}

// Masks with a title of their own are matched exactly. Any other mask, such as that of
// --line-numbers or kBmp | kJpg of --monochrome, falls to the generic title that lists its
// formats.
std::string GroupTitle(unsigned formats) {
    if (formats == kAllFormats) return "Options";
    if (formats == kPdf) return "PDF options (--to pdf)";
    if (formats == kHtml) return "HTML options (--to html)";
    if (formats == kPaged) return "Page options (--to " + FormatNote(formats) + ")";
    if (formats == kSheets) return "Spreadsheet options (--to " + FormatNote(formats) + ")";
    if (formats == kXls) return "Excel options (--to xls)";
    if (formats == kRaster) return "Picture options (--to " + FormatNote(formats) + ")";
    if (formats == kJpg) return "JPEG options (--to jpg)";
    if (formats == kPng) return "PNG options (--to png)";
    return "Options for --to " + FormatNote(formats);
}

// Edits (insertions, deletions, substitutions) between two short names.
std::size_t Distance(std::string_view a, std::string_view b) {
    // Edit distance kept in one row: row[j] is the distance from a's first i characters to b's
    // first j, and diagonal keeps the previous row's value at j-1 before it is overwritten.
    // "--jbos" against "--jobs" gives 2, two substitutions, since a swap is not one edit.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // Row[j] + 1 drops a character of a, row[j-1] + 1 inserts one of b, and the diagonal
            // keeps or substitutes the pair.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// What the user may have meant by an unknown option: another command's
// option, or a near spelling of one of this command's.
std::string Hint(Command command, std::string_view name) {
    // First an exact long name or alias of another command's option. The hint names the first
    // command in the table whose bit the entry has: indent --to gives " (an option of convert, not
    // of indent)".
    for (const OptionEntry& o : OptionTable()) {
        if (!Applies(o, command) && (o.name == name || (!o.alias.empty() && o.alias == name))) {
            for (const CommandEntry& c : CommandTable()) {
                if (Applies(o, c.command)) {
                    return " (an option of " + std::string(c.name) + ", not of " +
                           std::string(EntryOf(command).name) + ")";
                }
            }
        }
    }
    // Names shorter than four characters, short aliases included, get no spelling guess. The guess
    // compares long names only.
    if (name.size() < 4) return "";
    const OptionEntry* nearest = nullptr;
    std::size_t best = 3;  // at most two edits away
    for (const OptionEntry& o : OptionTable()) {
        if (!Applies(o, command)) continue;
        const std::size_t d = Distance(name, o.name);
        // Strict < keeps the earliest in table order among entries equally near.
        if (d < best) {
            best = d;
            nearest = &o;
        }
    }
    return nearest == nullptr ? "" : " (did you mean " + std::string(nearest->name) + "?)";
}

}  // namespace

// The static local is initialized once, on the first call, and lives to the end of the program, so
// Find, Groups and the callers may keep pointers into it.
const std::vector<OptionEntry>& OptionTable() {
    static const std::vector<OptionEntry> table = MakeTable();
    return table;
}

// A range exists only for the three whole-number kinds; every other kind gets nullopt, and
// Expected and Check ask only for those three.
std::optional<WholeRange> RangeOf(const OptionEntry& o) {
    switch (o.kind) {
        case ValueKind::Count:
            return WholeRange{o.min, o.max};
        // The least text area holds one line in the editor font, which the
        // global options give: known only when the value is checked.
        case ValueKind::TextRight:
            // Called on every range query, so the minimum follows the editor font the global
            // options give at that moment.
            return WholeRange{app::MinimumTextArea().right, app::kMaxTextEdge};
        case ValueKind::TextBottom:
            return WholeRange{app::MinimumTextArea().bottom, app::kMaxTextEdge};
        default:
            return std::nullopt;
    }
}

const std::vector<CommandEntry>& CommandTable() {
    static const std::vector<CommandEntry> table = MakeCommands();
    return table;
}

// A value missing from the table falls back to the first command, so a reference is always
// returned.
const CommandEntry& EntryOf(Command command) {
    for (const CommandEntry& c : CommandTable()) {
        if (c.command == command) return c;
    }
    return CommandTable().front();
}

// Keys are long names even when the alias was typed, so Get("--output") finds -o. The result is a
// copy, or fallback when the option was not given.
std::string ParsedArgs::Get(std::string_view name, std::string fallback) const {
    const auto it = values.find(name);
    return it == values.end() ? fallback : it->second;
}

// Stops at the first problem with error set and the rest of the arguments unread, so callers check
// error before anything else. A repeated option overwrites its earlier value.
ParsedArgs ParseArguments(Command command, const std::vector<std::string>& args) {
    ParsedArgs parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            // Everything after "--" is an operand, including arguments that start with '-'.
            parsed.operands.insert(parsed.operands.end(), args.begin() + static_cast<long>(i) + 1,
                                   args.end());
            break;
        }
        // A lone "-" (standard input) and any argument not starting with '-' are operands,
        // wherever they appear among the options.
        if (a.size() < 2 || a[0] != '-') {
            parsed.operands.push_back(a);
            continue;
        }
        // "--name=value" gives its value inline; short aliases never do.
        const std::size_t equals = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
        const std::string name = a.substr(0, equals);
        const OptionEntry* o = Find(command, name);
        if (o == nullptr) {
            parsed.error = "unknown option " + EscapeControls(name) + Hint(command, name);
            return parsed;
        }
        // Flags are stored with the value "1"; what matters is that the key is present.
        std::string value = "1";
        if (o->kind == ValueKind::Flag) {
            if (equals != std::string::npos) {
                parsed.error = name + " takes no value (given \"" + EscapeControls(a) + "\")";
                return parsed;
            }
        } else if (equals != std::string::npos) {
            value = a.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is the value even when it starts with '-': -o -x writes to -x, and
            // -o - is read as standard output by the command.
            value = args[++i];
        } else {
            parsed.error = name + " needs " + Expected(*o);
            return parsed;
        }
        // Check may rewrite value, lower-casing choices, before it is stored.
        if (std::string problem = Check(*o, name, value); !problem.empty()) {
            parsed.error = std::move(problem);
            return parsed;
        }
        if (o->name == "--help") parsed.help = true;
        // Stored under the long name, so -o and --output share one key and the last one given
        // wins.
        parsed.values[std::string(o->name)] = value;
    }
    return parsed;
}

// The whole text must be a number within the closed range. Exponents such as "1e0" are read, and
// the negated comparison also refuses NaN, which from_chars reads from "nan".
std::optional<double> ParseScale(std::string_view text) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return {};
    if (!(v >= app::kMinImageScale && v <= app::kMaxImageScale)) return {};
    return v;
}

// One k, m or g suffix, in either case, multiplies by 2^10, 2^20 or 2^30. "512K" gives 512 << 10 =
// 524288. A bare "K", zero and anything above 2^40 bytes are refused.
std::optional<std::uint64_t> ParseSize(std::string_view text) {
    std::uint64_t shift = 0;
    if (!text.empty()) {
        switch (text.back()) {
            case 'k':
            case 'K':
                shift = 10;
                break;
            case 'm':
            case 'M':
                shift = 20;
                break;
            case 'g':
            case 'G':
                shift = 30;
                break;
            default:
                break;
        }
        if (shift != 0) text.remove_suffix(1);
    }
    std::uint64_t number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return {};
    constexpr std::uint64_t kMaxBytes = std::uint64_t{1} << 40;
    // The limit is shifted down instead of the number up, so the shift below cannot overflow.
    // "1024G" passes (1024 is not above 2^40 >> 30 = 1024) and gives 2^40, while "1025G" is
    // refused.
    if (number == 0 || number > (kMaxBytes >> shift)) return {};
    return number << shift;
}

std::uint64_t MaxInputSize(const ParsedArgs& parsed) {
    // Check has already accepted any typed value, and the default "256M" gives 256 << 20 =
    // 268435456, so value_or is reached only if the default text stops parsing.
    return ParseSize(parsed.Get("--max-input-size", std::string(kDefaultMaxInputSize))).value_or(0);
}

// Returns the first option stored in parsed.values, in its iteration order, whose formats mask
// lacks the chosen format. Options unknown to convert are skipped. --quality with --to png gives
// "--quality is for --to jpg, not --to png".
std::string CheckFormat(const ParsedArgs& parsed, Format format, std::string_view formatName) {
    for (const auto& [name, value] : parsed.values) {
        const OptionEntry* o = Find(Command::Convert, name);
        if (o != nullptr && (o->formats & format) == 0) {
            return name + " is for --to " + FormatNote(o->formats) + ", not --to " +
                   std::string(formatName);
        }
    }
    return "";
}

// Usage lines, the wrapped description, then each group's options in two columns: the forms padded
// to column 26 and the explanation wrapped from column 26 to 79, then the epilogue.
std::string HelpText(Command command) {
    const CommandEntry& spec = EntryOf(command);
    std::string text;
    for (std::size_t i = 0; i < spec.usage.size(); ++i) {
        text += (i == 0 ? "usage: " : "       ");
        text += "lumetra-cli " + std::string(spec.name) + " " + spec.usage[i] + "\n";
    }
    text += "\n" + Wrap(spec.description, 0, 0, 79) + "\n";
    constexpr std::size_t kColumn = 26;
    for (const auto& [formats, options] : Groups(command)) {
        text += "\n" + GroupTitle(formats) + ":\n";
        for (const OptionEntry* o : options) {
            std::string line = "  " + Forms(*o);
            // Forms plus the two leading spaces must leave a gap of two spaces before column 26. "
            // --user-password-file F" (24) is padded, and "  --owner-password-file F" (25) puts
            // its explanation on the next line at column 26.
            if (line.size() + 2 > kColumn) {
                line += "\n" + std::string(kColumn, ' ');
            } else {
                line.append(kColumn - line.size(), ' ');
            }
            // The explanation starts at column 26, so Wrap counts its first line from there.
            text += line + Wrap(Explanation(*o, false), kColumn, kColumn, 79) + "\n";
        }
    }
    if (!spec.epilogue.empty()) text += "\n" + Wrap(spec.epilogue, 0, 0, 79) + "\n";
    return text;
}

// Lists each command with its usage lines and summary, then the fixed entries for help, version
// and --list-formats.
std::string MainHelpText() {
    std::string text =
        "usage: lumetra-cli COMMAND [ARGS...]\n"
        "\n"
        "Commands:\n";
    for (const CommandEntry& c : CommandTable()) {
        std::string usage = c.usage.front();
        // The top-level list spells the formats out.
        if (const OptionEntry* to = Find(c.command, "--to"); to != nullptr) {
            const std::size_t at = usage.find("FORMAT");
            if (at != std::string::npos) {
                std::string formats;
                for (const std::string& f : to->choices)
                    formats += (formats.empty() ? "" : "|") + f;
                // 6 is the length of "FORMAT"; convert's first line becomes "--to html|rtf|pdf|...
                // [OPTION...] [-o OUT] FILE...".
                usage.replace(at, 6, formats);
            }
        }
        text += "  " + std::string(c.name) + " " + usage + "\n";
        // The remaining usage lines, such as indent's --in-place and --list-configs forms, print
        // without that substitution.
        for (std::size_t i = 1; i < c.usage.size(); ++i) {
            text += "  " + std::string(c.name) + " " + c.usage[i] + "\n";
        }
        text += "      " + std::string(c.summary) + " (" + std::string(c.name) + " --help)\n";
    }
    text +=
        "  help [COMMAND]\n"
        "      show this text, or a command's help; help --markdown and help --roff print\n"
        "      the option lists of the README and of the manual page\n"
        "  version\n"
        "      show the version (also --version)\n"
        "  --list-formats\n"
        "      list the formats convert writes, with their file extensions\n";
    return text;
}

std::string OptionsMarkdown() {
    std::string text;
    for (const CommandEntry& c : CommandTable()) {
        // BEGIN and END markers are HTML comments that name the command, with the same text on
        // both.
        const std::string marker = "lumetra-cli " + std::string(c.name) + " options -->";
        text += "<!-- BEGIN " + marker + "\n";
        bool first = true;
        for (const auto& [formats, options] : Groups(c.command)) {
            // Every group gets an "Only with `--to ...`" heading except a leading all-formats
            // group. A blank line comes before every heading but the first.
            if (!first || formats != kAllFormats) {
                text += (first ? "" : "\n") + std::string("Only with `--to ") +
                        FormatNote(formats) + "`:\n\n";
            }
            for (const OptionEntry* o : options) {
                std::string forms = "`" + std::string(o->name);
                if (o->kind != ValueKind::Flag) forms += " " + std::string(o->valueName);
                forms += "`";
                // The alias form comes first, with the value name repeated: "`-o OUT`, `--output
                // OUT`".
                if (!o->alias.empty()) {
                    std::string alias = "`" + std::string(o->alias);
                    if (o->kind != ValueKind::Flag) alias += " " + std::string(o->valueName);
                    forms = alias + "`, " + forms;
                }
                text += "- " + forms + ": " + Explanation(*o, true) + "\n";
            }
            first = false;
        }
        text += "<!-- END " + marker + "\n";
    }
    return text;
}

namespace {

// Text as roff shows it: backslashes and hyphens escaped (a hyphen in an
// option must stay a hyphen-minus, which readers copy), and a line never
// starting with a control character.
std::string Roff(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            // A line that begins with '.' or '\'' would be read as a roff request; the zero-width
            // \& in front keeps it as text. The start of the call counts as a line start.
            if ((c == '.' || c == '\'') && (out.empty() || out.back() == '\n')) out += "\\&";
            out += c;
        }
    }
    return out;
}

// "\fB\-o\fR, \fB\-\-output\fR \fIOUT\fR"
std::string RoffForms(const OptionEntry& o) {
    // Bold option name, italic value name, each escaped; the alias form comes first when there is
    // one.
    auto form = [&o](std::string_view name) {
        std::string f = "\\fB" + Roff(name) + "\\fR";
        if (o.kind != ValueKind::Flag) f += " \\fI" + Roff(o.valueName) + "\\fR";
        return f;
    };
    return o.alias.empty() ? form(o.name) : form(o.alias) + ", " + form(o.name);
}

}  // namespace

// For each command: a pair of roff comment markers, a .SS heading, the usage lines in no-fill mode
// (.nf to .fi) so each keeps its own line, the description, each group's GroupTitle in italics
// followed by one tagged paragraph (.TP) per option, and the epilogue.
std::string CommandsRoff() {
    std::string text;
    for (const CommandEntry& c : CommandTable()) {
        const std::string marker = "lumetra-cli " + std::string(c.name) + " command\n";
        // The marker ends in a newline, so BEGIN and END each take a whole comment line.
        text += ".\\\" BEGIN " + marker;
        text += ".SS " + std::string(c.name) + "\n.nf\n";
        for (const std::string& usage : c.usage) {
            // Usage text goes through Roff so its hyphens print as hyphen-minus.
            text += "\\fBlumetra\\-cli " + Roff(c.name) + "\\fR " + Roff(usage) + "\n";
        }
        text += ".fi\n.PP\n" + Roff(c.description) + "\n";
        for (const auto& [formats, options] : Groups(c.command)) {
            text += ".PP\n\\fI" + Roff(GroupTitle(formats)) + ":\\fR\n";
            for (const OptionEntry* o : options) {
                text += ".TP\n" + RoffForms(*o) + "\n" + Roff(Explanation(*o, false)) + "\n";
            }
        }
        if (!c.epilogue.empty()) text += ".PP\n" + Roff(c.epilogue) + "\n";
        text += ".\\\" END " + marker;
    }
    return text;
}

// The message is written as given, without OneLine or escaping, so text inserted into it must
// already be escaped. Returns kExitUsage for the caller to return.
int UsageError(std::ostream& err, Command command, std::string_view message) {
    err << "lumetra-cli: " << message << "\n"
        << "see 'lumetra-cli " << EntryOf(command).name << " --help'\n";
    return kExitUsage;
}

}  // namespace lumetra::cli
