#include "engine/find_link.h"

#include <array>
#include <cstddef>

namespace lumetra::engine {
namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsNameChar(char c) {
    return c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
}

bool IsLinkChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u > 127) return false;
    switch (c) {
        case '%':
        case '&':
        case '+':
        case '-':
        case '.':
        case '/':
        case ':':
        case '=':
        case '?':
        case '@':
        case '_':
            return true;
        default:
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    }
}

// 1-based position of the first blank after the first "." that follows the
// last "\" of l; 0 without a "\" or without such a "."; past the end when no
// blank follows the ".".
int PathEnd(std::string_view l) {
    const std::size_t slash = l.rfind('\\');
    if (slash == std::string_view::npos) return 0;
    const std::size_t dot = l.find('.', slash);
    if (dot == std::string_view::npos) return 0;
    const std::size_t blank = l.find(' ', dot);
    if (blank == std::string_view::npos) return static_cast<int>(l.size()) + 1;
    return static_cast<int>(blank) + 1;
}

// Whether any of the markers ("www." in any case, "ftp://", "http://", "@",
// ":\") can be in the text: "@", ":\", "://" or "www.".
bool MayHoldMarker(std::string_view t) {
    for (std::size_t i = 0; i < t.size(); ++i) {
        switch (t[i]) {
            case '@':
                return true;
            case ':':
                if (i + 1 < t.size() && (t[i + 1] == '\\' || t.substr(i + 1, 2) == "//")) {
                    return true;
                }
                break;
            case '.':
                if (i >= 3 && LowerAscii(t[i - 3]) == 'w' && LowerAscii(t[i - 2]) == 'w' &&
                    LowerAscii(t[i - 1]) == 'w') {
                    return true;
                }
                break;
            default:
                break;
        }
    }
    return false;
}

}  // namespace

std::string FindLink(std::string_view text, int& pos) {
    const int length = static_cast<int>(text.size());
    std::string_view searched;
    if (pos == 0) {
        searched = text;
    } else if (pos > 0 && pos < length) {
        searched =
            text.substr(static_cast<std::size_t>(pos - 1), static_cast<std::size_t>(length - pos));
    }
    // Most texts hold no marker at all: say so without the lower-case copy
    // (writers ask for every run of every page).
    if (!MayHoldMarker(searched)) return {};
    std::string l(searched);
    for (char& c : l) c = LowerAscii(c);

    static constexpr std::array<std::string_view, 5> kMarkers{"www.", "ftp://", "http://", "@",
                                                              ":\\"};
    const int size = static_cast<int>(l.size());
    int best = size;
    bool isPath = false;
    for (const std::string_view marker : kMarkers) {
        const std::size_t found = l.find(marker);
        int i = found == std::string::npos ? 0 : static_cast<int>(found) + 1;
        if (!(i > 0 && i < best)) continue;
        if (marker == "@") {
            // Without a "." up to the best start so far this is no address:
            // the other markers still get their chance.
            bool hasDot = false;
            for (int k = i; k <= best && k <= size; ++k) {
                if (l[static_cast<std::size_t>(k - 1)] == '.') {
                    hasDot = true;
                    break;
                }
            }
            if (!hasDot) continue;
            while (i > 1 && IsNameChar(l[static_cast<std::size_t>(i - 2)])) --i;
        } else if (marker == ":\\") {
            // The drive letter belongs to the path; without one there is none.
            if (i == 1) continue;
            isPath = true;
            --i;
        }
        if (i > 0 && i < best) best = i;
    }
    if (best == size) return {};

    const int start = pos == 0 ? best : pos + best - 1;
    int end = start;
    if (isPath) {
        const int base = pos == 0 ? 1 : pos;
        end = base - 1 + PathEnd(l);
    } else {
        while (end <= length && IsLinkChar(text[static_cast<std::size_t>(end - 1)])) ++end;
    }
    if (end <= start) return {};  // a path without a file name: no link, pos unchanged
    pos = start;
    return std::string(
        text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(end - start)));
}

}  // namespace lumetra::engine
