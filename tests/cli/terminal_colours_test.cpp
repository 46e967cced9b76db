// The terminal view's colours: when it colours, the 256-colour palette, the
// themes, and cat end to end.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/export/source_date.h"
#include "app/export/terminal_theme.h"
#include "cli/terminal.h"
#include "platform/color.h"
#include "run_cli.h"
#include "support/folder_test.h"
#include "support/temp_dir.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;
using cli::ColorDepth;

// Each case gives the --color value, whether output is a terminal, and NO_COLOR and COLORTERM
// (null when unset). The rows show the precedence: "never" gives None, "always" ignores both the
// terminal and NO_COLOR, and "auto" colours only a terminal without a non-empty NO_COLOR. Depth is
// TrueColor only for COLORTERM "truecolor" or "24bit", so "yes" stays at 256 colours.
TEST(ColorDepth, FollowsTheSwitchTheTerminalAndTheVariables) {
    struct Case {
        const char* when;
        bool terminal;
        const char* noColor;
        const char* colorTerm;
        ColorDepth expected;
    } cases[] = {
        {"auto", true, nullptr, nullptr, ColorDepth::Palette256},
        {"auto", true, nullptr, "truecolor", ColorDepth::TrueColor},
        {"auto", true, nullptr, "24bit", ColorDepth::TrueColor},
        {"auto", true, nullptr, "yes", ColorDepth::Palette256},
        {"auto", false, nullptr, "truecolor", ColorDepth::None},  // a pipe or a file
        {"auto", true, "1", "truecolor", ColorDepth::None},
        {"auto", true, "", nullptr, ColorDepth::Palette256},  // NO_COLOR empty: not set
        {"always", false, "1", nullptr, ColorDepth::Palette256},
        {"always", false, nullptr, "24bit", ColorDepth::TrueColor},
        {"never", true, nullptr, "truecolor", ColorDepth::None},
    };
    for (const Case& c : cases) {
        // Null strings print as "-" because streaming a null char pointer is undefined.
        EXPECT_EQ(cli::ChooseColorDepth(c.when, c.terminal, c.noColor, c.colorTerm), c.expected)
            << c.when << " " << c.terminal << " " << (c.noColor ? c.noColor : "-") << " "
            << (c.colorTerm ? c.colorTerm : "-");
    }
}

// The expected indexes follow the xterm layout: 16 + 36r + 6g + b over the cube levels 0, 95, 135,
// 175, 215 and 255, and 232 to 255 for the greys 8, 18, … 238. For (0, 128, 0), green rounds to
// level 135, step 2, giving 16 + 12 = 28. For (128, 128, 128), the grey 8 + 10 × 12 matches
// exactly, so 244 beats cube entry 102. For (212, 212, 212), cube level 215 (188) is nearer than
// grey 208.
TEST(Palette, NearestXtermColour) {
    struct Case {
        int r, g, b, index;
    } cases[] = {
        {0, 0, 0, 16},        {255, 255, 255, 231}, {255, 0, 0, 196},     {0, 0, 255, 21},
        {0, 128, 0, 28},      {128, 0, 0, 88},      {128, 128, 128, 244}, {8, 8, 8, 232},
        {238, 238, 238, 255}, {95, 135, 175, 67},   {100, 100, 100, 241}, {30, 30, 30, 234},
        {212, 212, 212, 188}, {0, 128, 128, 30},    {192, 192, 192, 250},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cli::NearestPaletteColor(c.r, c.g, c.b), c.index)
            << c.r << "," << c.g << "," << c.b;
    }
}

// ParseSourceDateEpoch returns an optional time and an error text. Unset gives neither, and an
// empty value also gives no time.
TEST(SourceDate, ParsesTheConvention) {
    EXPECT_FALSE(app::ParseSourceDateEpoch(nullptr).time);
    EXPECT_EQ(app::ParseSourceDateEpoch(nullptr).error, "");
    EXPECT_FALSE(app::ParseSourceDateEpoch("").time);
    const auto date = app::ParseSourceDateEpoch("1700000000");
    ASSERT_TRUE(date.time);
    EXPECT_EQ(
        std::chrono::duration_cast<std::chrono::seconds>(date.time->time_since_epoch()).count(),
        1700000000);
    // Only plain decimal digits are accepted. A sign (even on zero), a trailing space, hex and a
    // value beyond 64 bits all fail with the same message.
    for (const char* bad : {"x", "+1", "-0", "1 ", "0x10", "99999999999999999999"}) {
        const auto d = app::ParseSourceDateEpoch(bad);
        EXPECT_FALSE(d.time) << bad;
        EXPECT_NE(d.error.find("SOURCE_DATE_EPOCH needs a whole number"), std::string::npos) << bad;
    }
    // Control characters of a hostile value do not reach the message.
    EXPECT_EQ(app::ParseSourceDateEpoch("1\x1b[2J").error.find('\x1b'), std::string::npos);
}

// WCAG 2 relative luminance and contrast ratio.
double Luminance(platform::TColor colour) {
    // Each channel is linearised from sRGB and then weighted, so white gives 1.0 and black 0.
    const platform::Rgb c = platform::ColorToRgb(colour);
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}
double Contrast(platform::TColor a, platform::TColor b) {
    const double la = Luminance(a), lb = Luminance(b);
    // The lighter luminance over the darker, each plus 0.05, so the ratio runs from 1 for equal
    // colours to 21 for white on black (1.05 / 0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The build tree's data folder, where the shipped themes are looked up.
const std::string kShippedData = std::string(LUMETRA_BIN_DIR) + "/data";

// The theme named default must load to exactly the editor's default colours and styles, and the
// themes found must be dark and default.
TEST(Themes, TheDefaultThemeIsTheEditorsDefaultStyles) {
    EXPECT_EQ(app::ThemeNames(kShippedData), (std::vector<std::string>{"dark", "default"}));
    syntax::TMemoEnvOptions theme;
    theme.BackColor = platform::clRed;  // loading starts from the defaults
    ASSERT_EQ(app::LoadTheme(kShippedData, "default", theme), "");
    const syntax::TMemoEnvOptions defaults;
    EXPECT_EQ(theme.BackColor, defaults.BackColor);
    ASSERT_EQ(theme.TextStyles.size(), defaults.TextStyles.size());
    for (std::size_t i = 0; i < defaults.TextStyles.size(); ++i) {
        const syntax::TTextStyle& a = theme.TextStyles[i];
        const syntax::TTextStyle& b = defaults.TextStyles[i];
        EXPECT_EQ(a.Font.Color, b.Font.Color) << b.Name;
        EXPECT_EQ(a.Font.Style, b.Font.Style) << b.Name;
        EXPECT_EQ(a.UseMemoColor, b.UseMemoColor) << b.Name;
        // A style that uses the memo colour is drawn on the editor's background, so its own Color
        // is not compared.
        if (!b.UseMemoColor) {
            EXPECT_EQ(a.Color, b.Color) << b.Name;
        }
    }
}

TEST(Themes, TheDarkThemeIsLightOnDarkAndReadable) {
    syntax::TMemoEnvOptions theme;
    ASSERT_EQ(app::LoadTheme(kShippedData, "dark", theme), "");
    // A luminance below 0.05 means a background no lighter than a grey of about 63 out of 255.
    EXPECT_LT(Luminance(theme.BackColor), 0.05);
    for (const syntax::TTextStyle& style : theme.TextStyles) {
        const platform::TColor back = style.UseMemoColor ? theme.BackColor : style.Color;
        // 4.5 to 1 is the WCAG AA contrast for normal text. Each style is measured against the
        // background it is drawn on.
        EXPECT_GE(Contrast(style.Font.Color, back), 4.5) << style.Name;
        if (style.UseMemoColor) {
            // Text drawn on the editor background must be the lighter of the two colours, which
            // makes the theme light on dark.
            EXPECT_GT(Luminance(style.Font.Color), Luminance(back)) << style.Name;
        }
    }
}

// Each case writes themes/mine.ini and expects LoadTheme's message, which begins with the quoted
// path. The first case is valid and must load.
TEST(Themes, ProblemsAreNamed) {
    const testing::TempDir temp;
    const fs::path dir = temp.Path();
    fs::create_directories(dir / "themes");
    struct Case {
        std::string text;
        std::string problem;  // after the theme's path
    } cases[] = {
        {"[Comment]\nColor=#00FF00\nStyle=bold, italic\n", ""},
        {"[Commentary]\nColor=#00FF00\n", " names no text style \"Commentary\""},
        {"[Comment]\nColor=greenish\n", ", [Comment] Color: \"greenish\" is not a colour"},
        {"[Comment]\nStyle=bold,blink\n",
         ", [Comment] Style: \"blink\" is not bold, italic, underline or strikeout"},
        {"[Theme]\nBackground=#12345\n", ", [Theme] Background: \"#12345\" is not a colour"},
    };
    const std::string path = (dir / "themes" / "mine.ini").string();
    for (const Case& c : cases) {
        // Truncating rewrites the file for each case, so text from the previous case cannot carry
        // over.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        syntax::TMemoEnvOptions theme;
        const std::string problem = app::LoadTheme(dir.string(), "mine", theme);
        // The expected message is built from the path, so the test works wherever the temporary
        // folder is.
        EXPECT_EQ(problem, c.problem.empty() ? "" : "the theme \"" + path + "\"" + c.problem);
        if (c.problem.empty()) {
            const syntax::TTextStyle* comment = theme.FindStyle("comment");
            ASSERT_NE(comment, nullptr);
            // The valid case's colour and bold must reach the style that the [Comment] section
            // set.
            EXPECT_EQ(platform::ColorToRgb(comment->Font.Color), (platform::Rgb{0, 255, 0}));
            EXPECT_TRUE(comment->Font.Style.Has(platform::FontStyle::Bold));
        }
    }
    syntax::TMemoEnvOptions theme;
    // A name with a path in it is refused even though it leads back to the same file, and the
    // message lists the themes found, here only mine.
    EXPECT_EQ(app::LoadTheme(dir.string(), "../themes/mine", theme),
              "there is no theme \"../themes/mine\"; the themes are mine");
}

// Writes one C++ line into the fixture's folder and runs cat on it.
class CatColours : public testing::FolderTest {
  protected:
    void SetUp() override {
        source_ = (dir_ / "a.cpp").string();
        std::ofstream(source_) << "int main() { return 0; } // done\n";
    }
    testing::CliResult Cat(std::vector<std::string> args, std::vector<std::string> env = {}) {
        // Options go between the command and the file: cat OPTIONS FILE.
        args.insert(args.begin(), "cat");
        args.push_back(source_);
        return testing::RunCli(args, dir_, env);
    }
    std::string source_;
};

// Each case must print the source unchanged. The cases are: no options (the captured output is not
// a terminal), NO_COLOR winning over COLORTERM with auto, never despite --background, and
// --no-background alone.
TEST_F(CatColours, PlainTextForAPipeOrNoColor) {
    const std::string plain = "int main() { return 0; } // done\n";
    for (const auto& [args, env] :
         std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>>{
             {{}, {}},
             {{"--color=auto"}, {"NO_COLOR=1", "COLORTERM=truecolor"}},
             {{"--color", "never", "--background"}, {}},
             {{"--no-background"}, {}},
         }) {
        const auto r = Cat(args, env);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, plain);
    }
}

TEST_F(CatColours, DepthBackgroundAndTheme) {
    // Without an announced 24-bit terminal, the palette: int is bold blue.
    auto r = Cat({"--color=always"}, {"COLORTERM="});
    ASSERT_EQ(r.status, 0) << r.err;
    // The prefix reads reset (0) and bold (1), then the 256-colour foreground 38;5;21, the index
    // that pure blue gets in the palette test.
    EXPECT_EQ(r.out.rfind("\x1b[0;1;38;5;21mint", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("48;"), std::string::npos);  // the terminal's own background
    r = Cat({"--color=always", "--background"}, {"COLORTERM=24bit"});
    // With 24-bit colour and a background, 38;2;0;0;255 sets the blue foreground and
    // 48;2;255;255;255 the default theme's white background.
    EXPECT_EQ(r.out.rfind("\x1b[0;1;38;2;0;0;255;48;2;255;255;255mint", 0), 0u) << r.out;
    r = Cat({"--color=always", "--theme", "dark", "--background"}, {"COLORTERM=truecolor"});
    // The dark theme gives int the colour 86, 156, 214 on a background of 30, 30, 30.
    EXPECT_EQ(r.out.rfind("\x1b[0;1;38;2;86;156;214;48;2;30;30;30mint", 0), 0u) << r.out;
    r = Cat({"--theme", "solarized"});
    // An unknown theme is a usage error: status 2, a message listing the available themes, and a
    // pointer to the command's help.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "lumetra-cli: --theme: there is no theme \"solarized\"; the themes are dark, "
              "default\nsee 'lumetra-cli cat --help'\n");
}

}  // namespace
}  // namespace lumetra
