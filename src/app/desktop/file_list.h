#pragma once
// The Multiple Files list: the source files a batch export or a batch
// indentation works on, in the order they were added, each listed once
// (paths compared ignoring letter case). It lives only while the program
// runs.

#include <string>
#include <string_view>
#include <vector>

namespace lumetra::app {

// The names the list takes, ';'-separated.
inline constexpr std::string_view kAcceptedFilePatterns = "*.cpp;*.h;*.c;*.hpp;*.cxx;*.hxx;*.inc";

// True when `path` as a whole matches `pattern`, ignoring ASCII case: '*'
// stands for any characters ('/' included), '?' for one.
bool MatchesPattern(std::string_view path, std::string_view pattern);
// True when `path` matches one of the ';'-separated `patterns`.
bool PathAccepted(std::string_view path, std::string_view patterns = kAcceptedFilePatterns);
// True when the two paths differ at most in ASCII letter case.
bool SamePathIgnoringCase(std::string_view a, std::string_view b);
// The paths trimmed, empty ones dropped, sorted and without duplicates: what
// a drag of several entries of the folder browser brings.
std::vector<std::string> SortedUniquePaths(const std::vector<std::string>& paths);

class FileList {
  public:
    const std::vector<std::string>& Entries() const { return entries_; }
    bool Contains(std::string_view path) const;
    // Appends each path in order, trimmed, unless it is empty, not accepted,
    // an existing folder, or listed already. Returns how many were added.
    // Every attempt marks the project modified, even one that adds nothing.
    int Add(const std::vector<std::string>& paths);
    // Removes the entries at `positions` (0-based, any order; positions out
    // of range are ignored) and marks the project modified. Returns how
    // many were removed.
    int Remove(std::vector<int> positions);
    // Something was added or deleted since the program started.
    bool Modified() const { return modified_; }

  private:
    std::vector<std::string> entries_;
    bool modified_ = false;
};

}  // namespace lumetra::app
