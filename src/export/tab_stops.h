#pragma once
// The editor's tab rule. A tab-stop list such as "9,17" names 0-based
// columns in increasing order and is continued past its end by the distance
// between its last two entries (by the entry itself when there is one, every
// 8 columns when there is none): "9,17" gives 9, 17, 25, 33, ...

#include <string>
#include <string_view>
#include <vector>

namespace lumetra::exporting {

class TabStops {
  public:
    TabStops() = default;  // every 8 columns
    // Numbers that do not parse, are not positive or do not increase are
    // left out, so a damaged setting still gives a usable rule.
    explicit TabStops(std::string_view list);

    // The first stop greater than `column`.
    int NextStop(int column) const;

    const std::vector<int>& Stops() const { return stops_; }

  private:
    std::vector<int> stops_;
    int interval_ = 8;
};

// The display form of a stored line: each tab becomes the blanks up to the
// next stop, counted in the line as already expanded. A UTF-8 character is
// one column however many bytes it takes, other bytes one column each, and a
// control character the columns of its shown form (visible_controls.h).
// `attrs` (one byte per byte of `line`, or empty) is expanded alongside,
// each tab's attribute repeated over its blanks, into `displayAttrs`.
void ExpandTabs(std::string_view line, std::string_view attrs, const TabStops& stops,
                std::string& display, std::string& displayAttrs);

}  // namespace lumetra::exporting
