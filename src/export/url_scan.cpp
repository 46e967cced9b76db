/*
 * Finds web, gopher, ftp and mail addresses in a line. MarkUrls cuts the line into words by ASCII
 * character class, asks IsUrl about each word together with the character after it, and marks the
 * word's bytes as URL.
 */
#include "export/url_scan.h"

#include <array>

#include "platform/codepage.h"

namespace lumetra::exporting {

namespace {

bool IsWordStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Bytes at or above 0x80 are neither start nor word characters, so a non-ASCII letter ends a word.
bool IsWordChar(char c) {
    switch (c) {
        case '-':
        case '.':
        case '/':
        case ':':
        case '=':
        case '?':
        case '@':
        case '~':
            return true;
        default:
            return IsWordStart(c);
    }
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           platform::SameTextAscii(text.substr(0, prefix.size()), prefix);
}

}  // namespace

bool IsUrl(std::string_view text) {
    static constexpr std::array<std::string_view, 5> kPrefixes = {"WWW.", "HTTP://", "GOPHER://",
                                                                  "FTP://", "MAILTO:"};
    for (std::string_view p : kPrefixes) {
        if (StartsWithIgnoringCase(text, p)) return true;
    }
    const size_t at = text.find('@');
    // No '@', or a second one, rules out a mail address.
    if (at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos) {
        return false;
    }
    const size_t lastDot = text.rfind('.');
    return lastDot != std::string_view::npos && lastDot > at && at + 1 < text.size() &&
           IsWordStart(text[at + 1]);
}

void MarkUrls(std::string_view line, std::uint8_t* attrs) {
    size_t i = 0;
    while (i < line.size()) {
        // A word cannot begin with '-', '.', '/' or the other joining characters; they are skipped
        // one by one.
        if (!IsWordStart(line[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < line.size() && IsWordChar(line[i])) ++i;
        // The text tested includes the character that ended the word.
        const size_t tested = i < line.size() ? i + 1 : i;
        if (IsUrl(line.substr(start, tested - start))) {
            for (size_t k = start; k < i; ++k) attrs[k] = kUrlAttribute;
        }
    }
}

}  // namespace lumetra::exporting
