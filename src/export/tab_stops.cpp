/*
 * Turns a comma-separated tab-stop setting into an increasing list of columns plus a repeat
 * interval, and uses it to expand the tabs of a line into blanks. ExpandTabs keeps a running
 * display column and asks NextStop for each tab's stop. Every other character's bytes are copied
 * unchanged, and the column advances by one per character or by the width of a control character's
 * shown form.
 */
#include "export/tab_stops.h"

#include <charconv>

#include "export/visible_controls.h"
#include "platform/codepage.h"

namespace lumetra::exporting {

TabStops::TabStops(std::string_view list) {
    size_t pos = 0;
    // The test is <=, so an item after a trailing comma, or an empty list, is still visited; pos
    // then passes size() and the loop ends.
    while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string_view::npos) comma = list.size();
        const std::string_view item = platform::Trim(list.substr(pos, comma - pos));
        int value = 0;
        const auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
        // An item counts only when it parses completely and extends the list: "9, x, 17, 12, 20"
        // keeps 9, 17 and 20.
        if (!item.empty() && ec == std::errc() && ptr == item.data() + item.size() && value > 0 &&
            (stops_.empty() || value > stops_.back())) {
            stops_.push_back(value);
        }
        pos = comma + 1;
    }
    if (stops_.size() >= 2) {
        // With "9,17" the interval is 17 - 9 = 8; with only "4" it is 4; with no stops the default
        // 8 stays.
        interval_ = stops_.back() - stops_[stops_.size() - 2];
    } else if (stops_.size() == 1) {
        interval_ = stops_.front();
    }
}

int TabStops::NextStop(int column) const {
    for (int s : stops_) {
        if (s > column) return s;
    }
    // Reached only when column is at or past every stop. With stops 9,17 and column 30: last is
    // 17, (30 - 17) / 8 + 1 = 2, giving 33; with no stops and column 5 the result is 8.
    const int last = stops_.empty() ? 0 : stops_.back();
    // The first last + k * interval beyond column.
    return last + ((column - last) / interval_ + 1) * interval_;
}

void ExpandTabs(std::string_view line, std::string_view attrs, const TabStops& stops,
                std::string& display, std::string& displayAttrs) {
    display.clear();
    displayAttrs.clear();
    const bool withAttrs = !attrs.empty();
    if (line.find('\t') == std::string_view::npos) {
        display.assign(line);
        if (withAttrs) displayAttrs.assign(attrs);
        return;
    }
    display.reserve(line.size() + 16);
    int column = 0;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        const char a = withAttrs ? attrs[i] : '\0';
        if (c == '\t') {
            const int stop = stops.NextStop(column);
            // NextStop always lies beyond column, so at least one blank is written.
            display.append(static_cast<size_t>(stop - column), ' ');
            if (withAttrs) displayAttrs.append(static_cast<size_t>(stop - column), a);
            column = stop;
            ++i;
            continue;
        }
        // A control character is written in its shown form, which is as
        // wide as its letters.
        size_t len = 0;
        const std::string_view shown = MayStartControlCharacter(static_cast<unsigned char>(line[i]))
                                           ? ControlCharacterAt(line, i, len)
                                           : std::string_view();
        if (shown.empty()) {
            // A length of 0 is taken as one byte, so the walk always advances.
            len = platform::Utf8SequenceLength(line, i);
            if (len == 0) len = 1;
            ++column;
        } else {
            column += static_cast<int>(shown.size());
        }
        // The stored bytes are kept; only the column count uses the shown width.
        display.append(line.substr(i, len));
        if (withAttrs) displayAttrs.append(attrs.substr(i, len));
        i += len;
    }
}

}  // namespace lumetra::exporting
