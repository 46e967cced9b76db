/*
 * Lists and loads terminal themes. ThemeNames scans the themes folder for .ini files. LoadTheme
 * accepts only a name from that list and passes the joined path to LoadThemeFile, which resets the
 * options to defaults and then applies each ini section in turn. The first problem found ends
 * loading and is returned as text, so the options may keep the sections applied before it.
 */
#include "app/export/terminal_theme.h"

#include <algorithm>
#include <filesystem>

#include "app/export/paged_setup.h"
#include "platform/codepage.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace lumetra::app {

namespace {

constexpr std::string_view kThemeFolder = "themes";
constexpr std::string_view kThemeExtension = ".ini";
constexpr std::string_view kThemeSection = "Theme";

std::string ThemeFolder(const std::string& dataFolder) {
    return platform::JoinPath(dataFolder, std::string(kThemeFolder));
}

std::string Trimmed(std::string_view text) {
    return std::string(platform::Trim(text));
}

// "Style=bold, italic" as font styles; false for a word that is none.
bool ParseStyles(std::string_view text, platform::FontStyles& styles, std::string& bad) {
    // Reset first, so a Style value replaces the default styles and an empty value leaves none.
    styles = {};
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string word = Trimmed(text.substr(0, comma));
        // Past the last comma the rest becomes empty, which ends the loop; empty words, as in
        // "bold,,italic", are skipped.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (word.empty()) continue;
        if (platform::SameTextAscii(word, "bold")) {
            styles = styles | platform::FontStyle::Bold;
        } else if (platform::SameTextAscii(word, "italic")) {
            styles = styles | platform::FontStyle::Italic;
        } else if (platform::SameTextAscii(word, "underline")) {
            styles = styles | platform::FontStyle::Underline;
        } else if (platform::SameTextAscii(word, "strikeout")) {
            styles = styles | platform::FontStyle::StrikeOut;
        } else {
            // The word is reported; styles holds what was parsed before it.
            bad = word;
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<std::string> ThemeNames(const std::string& dataFolder) {
    std::vector<std::string> names;
    std::error_code ec;
    // With an error code, a missing folder gives an empty list instead of throwing, and an error
    // while listing keeps the names found so far.
    for (std::filesystem::directory_iterator it(ThemeFolder(dataFolder), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::filesystem::path& p = it->path();
        if (p.extension() == kThemeExtension && platform::FileExists(p.string())) {
            names.push_back(p.stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string LoadTheme(const std::string& dataFolder, const std::string& name,
                      syntax::TMemoEnvOptions& options) {
    const std::vector<std::string> names = ThemeNames(dataFolder);
    const auto known = std::find(names.begin(), names.end(), name);
    // Only a name of the list: a name is never a path out of the folder.
    if (known == names.end()) {
        std::string list;
        // Names are joined with ", " for the error line.
        for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
        return "there is no theme \"" + name + "\"" +
               (list.empty() ? " (the data folder has no themes)" : "; the themes are " + list);
    }
    return LoadThemeFile(
        platform::JoinPath(ThemeFolder(dataFolder), name + std::string(kThemeExtension)), options);
}

std::string LoadThemeFile(const std::string& path, syntax::TMemoEnvOptions& options) {
    options.ResetToDefaults();
    if (!platform::FileExists(path)) return "the theme \"" + path + "\" is missing";
    const platform::IniFile ini(path);
    const std::string where = "the theme \"" + path + "\"";
    auto colour = [&](const std::string& section, const std::string& key, platform::TColor& into,
                      std::string& problem) {
        // Returns false both for a missing or empty value, which leaves the colour as it is, and
        // for one ParseColor refuses, which also sets problem.
        const std::string text = Trimmed(ini.ReadString(section, key, ""));
        if (text.empty()) return false;
        const auto parsed = ParseColor(text);
        if (!parsed) {
            problem = where + ", [" + section + "] " + key + ": \"" + text + "\" is not a colour";
            return false;
        }
        into = *parsed;
        return true;
    };
    std::string problem;
    for (const std::string& section : ini.ReadSections()) {
        // Only Background is read from the [Theme] section.
        if (platform::SameTextAscii(section, kThemeSection)) {
            colour(section, "Background", options.BackColor, problem);
            if (!problem.empty()) return problem;
            continue;
        }
        syntax::TTextStyle* style = options.FindStyle(section);
        if (style == nullptr) return where + " names no text style \"" + section + "\"";
        colour(section, "Color", style->Font.Color, problem);
        // Only a style's own Background clears UseMemoColor. A bad Color is checked after
        // Background is read, and when both are bad the Background message is the one returned.
        if (colour(section, "Background", style->Color, problem)) style->UseMemoColor = false;
        if (!problem.empty()) return problem;
        // Checked first, so a missing key keeps the default styles while "Style=" with no words
        // clears them.
        if (ini.ValueExists(section, "Style")) {
            std::string bad;
            if (!ParseStyles(ini.ReadString(section, "Style", ""), style->Font.Style, bad)) {
                return where + ", [" + section + "] Style: \"" + bad +
                       "\" is not bold, italic, underline or strikeout";
            }
        }
    }
    return "";
}

}  // namespace lumetra::app
