/*
 * Turns the command line and any option files it names into one FormatterJob. ParseCommandLine
 * sorts each argument into help, a config path, a file or a raw style option, then reads each
 * named option file through ParseOptionFile, which uses the same TakeItem rules. FileList keeps
 * `job.files` free of duplicates across both sources. Options from the files go before the command
 * line's, so the command line's come last. SplitOption later splits each raw option into name and
 * value using the known style names.
 */
#include "formatter/options.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "platform/error.h"
#include "platform/paths.h"

namespace lumetra::formatter {

namespace {

constexpr std::string_view kBackup = "-bak-";
constexpr std::string_view kFile = "-file-";
constexpr std::string_view kConfig = "-in_cfg-";

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// "PATH" -> PATH: the text between the first and the last quote, so a path
// may itself hold quotes.
std::string Unquote(std::string_view s) {
    // Quotes are stripped only when both ends hold one; a lone `"` is kept as written.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return std::string(s.substr(1, s.size() - 2));
    return std::string(s);
}

class FileList {
  public:
    // Each FileList is seeded from `job.files`, so a file named on the command line and again in
    // an option file is listed once.
    explicit FileList(FormatterJob& job) : job_(job) {
        for (const std::string& f : job_.files) seen_.insert(Key(f));
    }
    // The same file twice would be formatted twice, and its second backup
    // would hold the first result instead of the original.
    void Add(const std::string& path, const std::string& origin) {
        if (path.empty()) {
            job_.messages.push_back(origin + ": -file- without a path ignored");
            return;
        }
        // Keys use weakly_canonical, so "src/../a.cpp" and "a.cpp" match; when that call fails,
        // the raw path is the key.
        if (!seen_.insert(Key(path)).second) return;
        job_.files.push_back(path);
    }

  private:
    static std::string Key(const std::string& path) {
        std::error_code ec;
        const auto canonical = std::filesystem::weakly_canonical(path, ec);
        return ec ? path : canonical.string();
    }
    FormatterJob& job_;
    std::set<std::string> seen_;
};

// One item of the command line or of the option file. Returns false when the
// item is not one.
bool TakeItem(std::string_view item, const std::string& origin, FormatterJob& job,
              FileList& files) {
    if (item == kBackup) {
        job.backup = true;
        return true;
    }
    if (item.starts_with(kFile)) {
        files.Add(Unquote(item.substr(kFile.size())), origin);
        return true;
    }
    // A single leading dash makes a style option; a lone "-" or anything starting with "--" is not
    // an item.
    if (item.size() > 1 && item[0] == '-' && item[1] != '-') {
        job.options.push_back(RawOption{std::string(item.substr(1)), origin});
        return true;
    }
    return false;
}

}  // namespace

void ParseOptionFile(std::string_view text, const std::string& source, FormatterJob& job) {
    FileList files(job);
    int lineNo = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = Trim(text.substr(0, end));
        // With no final newline, `end` is text.size(), so min keeps remove_prefix within the text.
        text.remove_prefix(std::min(end + 1, text.size()));
        ++lineNo;
        if (line.empty()) continue;
        const std::string origin = source + ":" + std::to_string(lineNo);
        // Option files cannot name further option files.
        if (line.starts_with(kConfig)) {
            job.messages.push_back(origin + ": -in_cfg- inside an option file ignored");
            continue;
        }
        if (!TakeItem(line, origin, job, files)) {
            job.messages.push_back(origin + ": not an option, ignored: " + std::string(line));
        }
    }
}

FormatterJob ParseCommandLine(const std::vector<std::string>& args) {
    FormatterJob job;
    FileList files(job);
    std::vector<std::string> configs;
    for (const std::string& arg : args) {
        if (arg == "-h" || arg == "--help") {
            job.help = true;
        } else if (arg.starts_with("--")) {
            job.messages.push_back("command line: unknown argument " + arg + " ignored");
        } else if (arg.starts_with(kConfig)) {
            // Config files are only collected here and read after the loop, so where -in_cfg-
            // stands among the arguments does not matter.
            configs.push_back(Unquote(std::string_view(arg).substr(kConfig.size())));
        } else if (!TakeItem(arg, "command line", job, files)) {
            // A bare path is a file, as most formatters take them.
            files.Add(arg, "command line");
        }
    }
    // Options of the command line come after those of the file and so win.
    std::vector<RawOption> commandLineOptions = std::move(job.options);
    // Clears the moved-from vector so the file options start from empty.
    job.options.clear();
    for (const std::string& config : configs) {
        // configFile is set before the read is tried, so it holds the last named file even when
        // that file could not be read.
        job.configFile = config;
        std::string text;
        try {
            text = platform::ReadFileBytes(config);
        } catch (const Error& e) {
            job.messages.push_back(std::string(e.what()) + " Formatting without its options.");
            continue;
        }
        ParseOptionFile(text, config, job);
    }
    job.options.insert(job.options.end(), commandLineOptions.begin(), commandLineOptions.end());
    return job;
}

bool SplitOption(const RawOption& raw, const std::vector<std::string>& knownNames,
                 StyleOption& out) {
    std::string_view text = raw.text;
    out = StyleOption{};
    out.origin = raw.origin;
    // "no-" is removed before matching, so "no-SortIncludes0" matches the name SortIncludes with
    // value "0".
    if (text.starts_with("no-")) {
        out.negated = true;
        text.remove_prefix(3);
    }
    // Longest match wins: with known names "Indent" and "IndentWidth", "IndentWidth4" gives best =
    // 11 and value "4".
    size_t best = 0;
    for (const std::string& name : knownNames) {
        if (name.size() > best && text.starts_with(name)) best = name.size();
    }
    // Without a known name, the name is the leading run of letters, digits, '_' and '.'. For
    // example, "Foo.Bar\"x\"" gives name "Foo.Bar" and value "\"x\"", and its quotes are not
    // removed.
    if (best == 0) {
        size_t e = 0;
        while (e < text.size() && (std::isalnum(static_cast<unsigned char>(text[e])) != 0 ||
                                   text[e] == '_' || text[e] == '.')) {
            ++e;
        }
        out.name = std::string(text.substr(0, e));
        out.value = std::string(text.substr(e));
        return false;
    }
    out.name = std::string(text.substr(0, best));
    std::string_view value = text.substr(best);
    // Only a value wrapped in quotes at both ends is marked quoted; "\"" alone stays as written.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        out.quoted = true;
        value = value.substr(1, value.size() - 2);
    }
    out.value = std::string(value);
    return true;
}

}  // namespace lumetra::formatter
