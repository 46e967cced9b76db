// The option table and its parser, and the one-line messages, without
// running the program.

#include "cli/options.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <set>

#include "app/export/paged_setup.h"
#include "cli/messages.h"

namespace lumetra::cli {
namespace {

// ParseSize takes a positive decimal count with an optional K, M or G suffix, which multiplies it
// by 1024 per step, so 512K is 512 × 1024 = 524288; 512k shows that the case of the suffix does
// not matter. Zero, a sign, a fraction, a unit name, a space, anything above 1024G and a number
// past the uint64 range each give nullopt.
TEST(ParseSize, TakesBytesOrAPowerOf1024Suffix) {
    const struct {
        const char* text;
        std::optional<std::uint64_t> bytes;
    } cases[] = {
        {"1", 1},
        {"4096", 4096},
        {"512K", 512u << 10},
        {"512k", 512u << 10},
        {"64M", std::uint64_t{64} << 20},
        {"1G", std::uint64_t{1} << 30},
        {"1024G", std::uint64_t{1} << 40},
        {"1025G", std::nullopt},  // above the largest size taken
        {"0", std::nullopt},
        {"0K", std::nullopt},
        {"", std::nullopt},
        {"K", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1.5M", std::nullopt},
        {"1MB", std::nullopt},
        {"1 M", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseSize(c.text), c.bytes) << c.text;
    }
}

TEST(ParseArguments, EveryValueOptionTakesBothSpellings) {
    // Each option of each command that takes a value, given with '=' and as
    // the next argument, with a value its kind accepts.
    for (const OptionEntry& o : OptionTable()) {
        if (o.kind == ValueKind::Flag) continue;
        // The two text-edge kinds need a pixel count at or above a computed minimum, so they get
        // 750 instead of the 8 that suits the other number kinds.
        const bool edge = o.kind == ValueKind::TextRight || o.kind == ValueKind::TextBottom;
        const bool number =
            o.kind == ValueKind::Size || o.kind == ValueKind::Count || o.kind == ValueKind::Scale;
        // An option with choices gets its last choice, and a free-text option gets any text.
        const std::string value = edge                ? "750"
                                  : number            ? "8"
                                  : o.choices.empty() ? "some value"
                                                      : o.choices.back();
        for (Command c : {Command::Cat, Command::Convert, Command::Indent}) {
            // commands is a bit mask of Command values, so an option shared by several commands is
            // tried once under each of them.
            if ((o.commands & static_cast<unsigned>(c)) == 0) continue;
            SCOPED_TRACE(std::string(o.name) + " of " + std::string(EntryOf(c).name));
            const ParsedArgs joined =
                ParseArguments(c, {std::string(o.name) + "=" + value, "file"});
            EXPECT_EQ(joined.error, "");
            EXPECT_EQ(joined.Get(o.name), value);
            EXPECT_EQ(joined.operands, std::vector<std::string>{"file"});
            const ParsedArgs apart = ParseArguments(c, {std::string(o.name), value, "file"});
            EXPECT_EQ(apart.error, "");
            EXPECT_EQ(apart.Get(o.name), value);
            if (!o.alias.empty()) {
                // Only the separate spelling is tried for an alias.
                EXPECT_EQ(ParseArguments(c, {std::string(o.alias), value}).Get(o.name), value);
            }
        }
    }
}

// After "--" every argument is an operand even if it looks like an option, and a lone "-" before
// it is an operand too. The value of --to is stored in lower case.
TEST(ParseArguments, OperandsFlagsAndTheEndOfOptions) {
    const ParsedArgs p = ParseArguments(
        Command::Convert, {"a.c", "--to", "PDF", "--landscape", "-", "--", "--paper", "-o"});
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.Get("--to"), "pdf");  // choices ignore case
    EXPECT_TRUE(p.Has("--landscape"));
    EXPECT_FALSE(p.Has("--paper"));
    EXPECT_EQ(p.operands, (std::vector<std::string>{"a.c", "-", "--paper", "-o"}));
    // An empty text is a value; "--title=" gives it.
    EXPECT_EQ(ParseArguments(Command::Convert, {"--title="}).Get("--title", "x"), "");
    // -h sets help for indent even after another option.
    EXPECT_TRUE(ParseArguments(Command::Indent, {"-i", "-h"}).help);
    // The last of a repeated option counts.
    EXPECT_EQ(ParseArguments(Command::Convert, {"--to", "rtf", "--to=html"}).Get("--to"), "html");
}

// Each argument list must yield exactly this error text. The "lumetra-cli:" prefix and the help
// pointer seen in messages_test are not part of it. Misspelt names get a "did you mean" hint,
// options of another command are named as such, values are quoted and ESC is escaped.
TEST(ParseArguments, ProblemsAreOneLineNamingTheOption) {
    // The text area's edges leave room for a line of the editor font.
    const app::TextAreaMinimum least = app::MinimumTextArea();
    // The lower bounds of --text-width and --text-height are computed when the test runs, so the
    // expected messages are built from the same values instead of fixed numbers.
    const std::string right = std::to_string(least.right);
    const std::string bottom = std::to_string(least.bottom);
    const struct {
        Command command;
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {Command::Cat, {"--bogus"}, "unknown option --bogus"},
        {Command::Cat, {"--bogus=1"}, "unknown option --bogus"},
        {Command::Cat,
         {"--paper", "a4"},
         "unknown option --paper (an option of convert, not of cat)"},
        {Command::Convert, {"--papr=a4"}, "unknown option --papr (did you mean --paper?)"},
        {Command::Convert, {"--landscpe"}, "unknown option --landscpe (did you mean --landscape?)"},
        {Command::Indent, {"-x"}, "unknown option -x"},
        {Command::Cat, {"-x\x1b[2J"}, "unknown option -x\\x1b[2J"},
        {Command::Cat, {"--scheme"}, "--scheme needs a path"},
        {Command::Cat, {"--scheme="}, "--scheme needs a path"},
        {Command::Cat, {"--dump=yes"}, "--dump takes no value (given \"--dump=yes\")"},
        {Command::Convert,
         {"--to"},
         "--to needs one of html, rtf, pdf, xls, wk1, wb1, svg, png, jpg or bmp"},
        {Command::Convert,
         {"--to=gif"},
         "--to needs one of html, rtf, pdf, xls, wk1, wb1, svg, png, jpg or bmp, not \"gif\""},
        {Command::Convert, {"--scale=0.05"}, "--scale needs a number from 0.1 to 10, not \"0.05\""},
        {Command::Convert,
         {"--row-spacing=65537"},
         "--row-spacing needs a whole number from 0 to 65536, not \"65537\""},
        {Command::Convert, {"-o"}, "-o needs a path"},
        {Command::Convert,
         {"--text-width", "7.5"},
         "--text-width needs a whole number of pixels from " + right + " to 100000, not \"7.5\""},
        {Command::Convert,
         {"--text-height=100001"},
         "--text-height needs a whole number of pixels from " + bottom +
             " to 100000, not \"100001\""},
        {Command::Convert,
         {"--text-width", "1"},
         "--text-width needs a whole number of pixels from " + right +
             " to 100000, not \"1\": the text area starts 25 pixels from the paper's left edge "
             "and a character of " +
             least.font + " is " + std::to_string(least.characterWidth) + " pixels wide"},
        {Command::Convert,
         {"--text-height=-5"},
         "--text-height needs a whole number of pixels from " + bottom +
             " to 100000, not \"-5\": the text area starts 25 pixels from the paper's top edge "
             "and a line of " +
             least.font + " is " + std::to_string(least.lineHeight) + " pixels high"},
        // One range, the right one, whichever end is passed.
        {Command::Convert,
         {"--tab-size", "0"},
         "--tab-size needs a whole number from 1 to 32, not \"0\""},
        {Command::Convert,
         {"--tab-size=33"},
         "--tab-size needs a whole number from 1 to 32, not \"33\""},
        {Command::Convert,
         {"--quality=0"},
         "--quality needs a whole number from 1 to 100, not \"0\""},
        {Command::Convert,
         {"--allow=print,Fly"},
         "--allow needs a comma-separated list of print, modify, copy, annotate, fill, "
         "accessibility, assemble, high-res-print, all or none, not \"fly\""},
        {Command::Indent, {"--config="}, "--config needs a name"},
        {Command::Indent, {"--in-place=no"}, "--in-place takes no value (given \"--in-place=no\")"},
        {Command::Indent, {"-o=x"}, "unknown option -o=x"},
    };
    for (const auto& c : cases) {
        const ParsedArgs p = ParseArguments(c.command, c.args);
        EXPECT_EQ(p.error, c.error) << c.args.front();
    }
}

// Every option that takes a range of values takes both its ends and is
// refused one step beyond either by the parser, in the words of the table:
// no later check holds it to a range of its own.
TEST(OptionTable, EachRangeIsTheOneTheParserHoldsTo) {
    // to_chars with no precision gives the shortest text that reads back as the same double, so a
    // bound prints as few digits as it needs.
    const auto text = [](double v) {
        char out[32];
        const auto [end, ec] = std::to_chars(out, out + sizeof out, v);
        return std::string(out, end);
    };
    const double lowScale = app::kMinImageScale;
    const double highScale = app::kMaxImageScale;
    int ranges = 0;
    for (const OptionEntry& o : OptionTable()) {
        struct {
            std::string lowest, highest, below, above, stated;
        } ends;
        // For whole-number ranges the test tries min, max, min - 1 and max + 1. For a scale it
        // tries both bounds and the next doubles beyond them. For a size it tries 1 and 1024G
        // against 0 and 1025G. Options of any other kind are not counted.
        if (const std::optional<WholeRange> range = RangeOf(o)) {
            ends = {std::to_string(range->min), std::to_string(range->max),
                    std::to_string(range->min - 1), std::to_string(range->max + 1),
                    " from " + std::to_string(range->min) + " to " + std::to_string(range->max) +
                        ", not \""};
        } else if (o.kind == ValueKind::Scale) {
            // nextafter towards 0.0 and towards 100.0 gives the double just below the low bound
            // and just above the high bound, the smallest step past either end.
            ends = {text(lowScale), text(highScale), text(std::nextafter(lowScale, 0.0)),
                    text(std::nextafter(highScale, 100.0)),
                    " from " + text(lowScale) + " to " + text(highScale) + ", not \""};
        } else if (o.kind == ValueKind::Size) {
            ends = {"1", "1024G", "0", "1025G", " such as 4096, 512K, 64M or 1G, not \""};
        } else {
            continue;
        }
        ++ranges;
        for (Command c : {Command::Cat, Command::Convert, Command::Indent}) {
            if ((o.commands & static_cast<unsigned>(c)) == 0) continue;
            const std::string name(o.name);
            SCOPED_TRACE(name + " of " + std::string(EntryOf(c).name));
            for (const std::string& good : {ends.lowest, ends.highest}) {
                EXPECT_EQ(ParseArguments(c, {name, good}).error, "") << good;
            }
            for (const std::string& bad : {ends.below, ends.above}) {
                const std::string error = ParseArguments(c, {name, bad}).error;
                EXPECT_EQ(error.rfind(name + " needs ", 0), 0u) << error;
                // The refusal must state the same range that RangeOf or the scale constants give,
                // followed by the refused value in quotes.
                EXPECT_NE(error.find(ends.stated + bad + "\""), std::string::npos) << error;
            }
        }
    }
    // If the table had no ranged option, the loop would check nothing and still pass; this makes
    // that case fail.
    EXPECT_GT(ranges, 0);
}

// CheckFormat rejects an option used with a format it does not belong to. --scheme passes with
// every format tried here, while --paper, --pages-per-sheet and --no-clean each get a message
// listing the formats they are for.
TEST(CheckFormat, OptionsBelongToTheirFormats) {
    const ParsedArgs pdf = ParseArguments(Command::Convert, {"--paper", "a5", "--scheme", "s"});
    EXPECT_EQ(CheckFormat(pdf, kPdf, "pdf"), "");
    EXPECT_EQ(CheckFormat(pdf, kXls, "xls"), "");
    EXPECT_EQ(CheckFormat(pdf, kRtf, "rtf"),
              "--paper is for --to pdf, xls, wk1, wb1, svg, png, jpg or bmp, not --to rtf");
    const ParsedArgs sheet =
        ParseArguments(Command::Convert, {"--pages-per-sheet", "2", "--row-spacing", "1"});
    EXPECT_EQ(CheckFormat(sheet, kXls, "xls"), "");
    EXPECT_EQ(CheckFormat(sheet, kWb1, "wb1"), "--pages-per-sheet is for --to xls, not --to wb1");
    const ParsedArgs html = ParseArguments(Command::Convert, {"--no-clean"});
    EXPECT_EQ(CheckFormat(html, kHtml, "html"), "");
    EXPECT_EQ(CheckFormat(html, kPdf, "pdf"), "--no-clean is for --to html, not --to pdf");
}

// For each command, names and aliases must not repeat, each option needs help text, and the
// command's help must list it (by its alias if it has one) after two spaces, along with each of
// its choices.
TEST(OptionTable, NamesAreUniquePerCommandAndEveryOptionIsDocumented) {
    for (Command c : {Command::Cat, Command::Convert, Command::Indent}) {
        std::set<std::string_view> seen;
        const std::string help = HelpText(c);
        for (const OptionEntry& o : OptionTable()) {
            if ((o.commands & static_cast<unsigned>(c)) == 0) continue;
            EXPECT_TRUE(seen.insert(o.name).second) << o.name;
            if (!o.alias.empty()) {
                EXPECT_TRUE(seen.insert(o.alias).second) << o.alias;
            }
            EXPECT_FALSE(o.help.empty()) << o.name;
            EXPECT_NE(help.find("  " + std::string(o.alias.empty() ? o.name : o.alias)),
                      std::string::npos)
                << o.name;
            for (const std::string& choice : o.choices) {
                EXPECT_NE(help.find(choice), std::string::npos) << choice;
            }
        }
        // Help lines fit a terminal.
        std::size_t start = 0;
        while (start < help.size()) {
            const std::size_t end = help.find('\n', start);
            // Each line, measured up to its newline, may be at most 79 characters.
            EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
            start = end + 1;
        }
    }
    // The top-level help must spell out every format of --to.
    EXPECT_NE(MainHelpText().find("convert --to html|rtf|pdf|xls|wk1|wb1|svg|png|jpg|bmp"),
              std::string::npos);
}

// EscapeControls writes tab, newline and CR as \t, \n and \r, and other control bytes, DEL
// included, as \x with two hex digits; a backslash stays as it is. OneLine turns each run of the
// message's own line breaks into one space and drops trailing ones. Paths passed in its second
// argument keep their line breaks, escaped. Other control bytes are escaped, and UTF-8 bytes pass
// through unchanged.
TEST(Messages, ControlCharactersAreEscapedAndLinesJoined) {
    EXPECT_EQ(EscapeControls("a\tb\nc\rd\x1b[0m\x7f\\"), "a\\tb\\nc\\rd\\x1b[0m\\x7f\\");
    EXPECT_EQ(Quoted("x\ny"), "\"x\\ny\"");
    EXPECT_EQ(OneLine("File could not be created!\r\n\r\nPossible cause: in use\r\n"),
              "File could not be created! Possible cause: in use");
    // A path's own line break stays visible; the message's are joined.
    EXPECT_EQ(OneLine("Cannot open file \"/t/a\nb.c\".\nNo such file", {"/t/a\nb.c"}),
              "Cannot open file \"/t/a\\nb.c\". No such file");
    EXPECT_EQ(OneLine("bell\x07 here"), "bell\\x07 here");
    EXPECT_EQ(OneLine("UTF-8 \xC3\xBC stays"), "UTF-8 \xC3\xBC stays");
}

}  // namespace
}  // namespace lumetra::cli
