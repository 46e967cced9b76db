/*
 * Holds a list of file paths. It accepts only paths that are trimmed, not blank, not already
 * listed, not folders and matched by semicolon-separated wildcard patterns. Paths and patterns are
 * compared ignoring ASCII case. Add and Remove return how many entries they changed, and both set
 * modified_ even when that count is zero.
 */
#include "app/desktop/file_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace lumetra::app {
namespace {

// ASCII only and independent of the locale, so bytes outside A to Z are unchanged.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Trimmed(std::string_view s) {
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// The error_code overload turns a missing or unreadable path into false instead of an exception.
bool IsFolder(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

}  // namespace

// '?' matches one character and '*' matches any run of characters. Example: "a.cpp" against
// "*.cpp": the star first takes nothing, '.' fails against 'a', so the star takes "a" and the rest
// matches.
bool MatchesPattern(std::string_view path, std::string_view pattern) {
    // Iterative wildcard match with one backtrack point: linear enough for
    // paths, and no recursion depth to worry about.
    std::size_t p = 0, s = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (s < path.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = s;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || Lower(pattern[p]) == Lower(path[s]))) {
            ++p;
            ++s;
        } else if (star != std::string_view::npos) {
            // Backtrack: the last star takes one more character, and matching restarts just after
            // it.
            p = star + 1;
            s = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Trailing stars were skipped just above, so "a*" matches "a". An empty pattern matches only
    // an empty path.
    return p == pattern.size();
}

// Each piece is trimmed and blank pieces are skipped, so "*.h;;*.c" works. An empty list accepts
// nothing.
bool PathAccepted(std::string_view path, std::string_view patterns) {
    while (true) {
        const std::size_t end = patterns.find(';');
        const std::string pattern = Trimmed(patterns.substr(0, end));
        if (!pattern.empty() && MatchesPattern(path, pattern)) return true;
        if (end == std::string_view::npos) return false;
        patterns.remove_prefix(end + 1);
    }
}

// The four-iterator form of equal also requires equal lengths.
bool SamePathIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return Lower(x) == Lower(y); });
}

// Sorts by byte value and removes only exact duplicates, so "a" and "A" both remain, unlike
// Contains. Example: {" b", "a", "b"} gives {"a", "b"}.
std::vector<std::string> SortedUniquePaths(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const std::string& p : paths) {
        std::string t = Trimmed(p);
        if (!t.empty()) out.push_back(std::move(t));
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool FileList::Contains(std::string_view path) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const std::string& e) { return SamePathIgnoringCase(e, path); });
}

int FileList::Add(const std::vector<std::string>& paths) {
    int added = 0;
    for (const std::string& raw : paths) {
        std::string path = Trimmed(raw);
        // A folder whose name looks like a source file is still a folder.
        if (path.empty() || !PathAccepted(path) || Contains(path) || IsFolder(path)) continue;
        entries_.push_back(std::move(path));
        ++added;
    }
    modified_ = true;
    return added;
}

// Sorting and removing duplicate positions means each position is erased only once. Erasing from
// the highest position down keeps the lower ones valid: {1,3,1} erases 3, then 1. Positions out of
// range are skipped.
int FileList::Remove(std::vector<int> positions) {
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    int removed = 0;
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        if (*it < 0 || *it >= static_cast<int>(entries_.size())) continue;
        entries_.erase(entries_.begin() + *it);
        ++removed;
    }
    modified_ = true;
    return removed;
}

}  // namespace lumetra::app
