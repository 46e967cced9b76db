/*
 * Parses the PagesToRender text. SplitCommaText cuts it into entries. PageSelection keeps each
 * entry that is one number or a first-last pair as an inclusive range and silently drops every
 * other entry. Selects then tests a page against each kept range in turn, or accepts any page when
 * the text was empty.
 */
#include "engine/page_range.h"

#include <climits>

namespace lumetra::engine {

namespace {

bool IsBlank(char c) {
    // Every control character and the space count as blanks; bytes from 128 up do not.
    return static_cast<unsigned char>(c) <= ' ';
}

// A run of digits as an int, saturated; false for an empty run.
bool ParseNumber(std::string_view s, int& value) {
    if (s.empty()) return false;
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // Clamping after each digit keeps v from overflowing on long runs: "99999999999" gives
        // INT_MAX.
        if (v > INT_MAX) v = INT_MAX;
    }
    value = static_cast<int>(v);
    return true;
}

}  // namespace

std::vector<std::string> SplitCommaText(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && IsBlank(text[i])) ++i;
    while (i < n) {
        std::string entry;
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        entry += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                entry += text[i++];
            }
            // Whatever follows the closing quote up to the separator is
            // part of the entry.
            while (i < n && text[i] != ',' && !IsBlank(text[i])) entry += text[i++];
        } else {
            while (i < n && text[i] != ',' && !IsBlank(text[i])) entry += text[i++];
        }
        out.push_back(std::move(entry));
        while (i < n && IsBlank(text[i])) ++i;
        if (i < n && text[i] == ',') {
            ++i;
            while (i < n && IsBlank(text[i])) ++i;
            // Without this, "1," would give only "1"; with it, it gives "1" and "".
            if (i == n) out.emplace_back();  // a trailing comma ends an empty entry
        }
    }
    return out;
}

PageSelection::PageSelection(std::string_view pagesToRender) {
    if (pagesToRender.empty()) {
        all_ = true;
        return;
    }
    for (const std::string& entry : SplitCommaText(pagesToRender)) {
        if (entry.empty()) continue;
        // "1-2-3" passes this filter and fails later, because its second part "2-3" is not a run
        // of digits.
        if (entry.find_first_not_of("0123456789-") != std::string::npos) continue;
        const std::size_t dash = entry.find('-');
        int first = 0, last = 0;
        if (dash == std::string::npos) {
            if (!ParseNumber(entry, first)) continue;
            last = first;
        } else {
            const std::string_view a = std::string_view(entry).substr(0, dash);
            const std::string_view b = std::string_view(entry).substr(dash + 1);
            if (!ParseNumber(a, first) || !ParseNumber(b, last)) continue;
        }
        // A reversed range such as "7-4" is kept but selects no page, since no page is both at
        // least 7 and at most 4.
        ranges_.push_back({first, last});
    }
}

bool PageSelection::Selects(int page) const {
    if (all_) return true;
    for (const Range& r : ranges_) {
        if (r.first <= page && page <= r.last) return true;
    }
    return false;
}

}  // namespace lumetra::engine
