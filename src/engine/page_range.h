#pragma once
// The page selection of PagesToRender: entries separated by commas and
// blanks (double quotes group, "" inside quotes is a quote), each a page
// number ("3") or a range ("4-7", both ends included). An entry holding any
// character other than a digit or "-", and one that is neither a number nor
// a range of two numbers ("-", "-3", "3-", "1-2-3"), selects nothing. An
// empty selection selects every page. Numbers too large for an int count as
// the largest int.

#include <string>
#include <string_view>
#include <vector>

namespace lumetra::engine {

class PageSelection {
  public:
    explicit PageSelection(std::string_view pagesToRender);

    bool Selects(int page) const;
    bool All() const { return all_; }

  private:
    struct Range {
        int first;
        int last;
    };
    bool all_ = false;
    std::vector<Range> ranges_;
};

// The entries of a comma text: split at commas and at characters up to the
// blank, a double-quoted entry taken as one (with "" for a quote inside).
std::vector<std::string> SplitCommaText(std::string_view text);

}  // namespace lumetra::engine
