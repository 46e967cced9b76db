/*
 * Converts CharSet values to and from their scheme-file text and builds the default identifier
 * sets. ParseCharSet reads the text once, left to right, keeping the previous character as the
 * start of any range. FormatCharSet scans bytes 0..255 and writes each maximal run.
 */
#include "syntax/charset.h"

namespace lumetra::syntax {

CharSet ParseCharSet(std::string_view text) {
    CharSet set;
    unsigned char prev = 0;
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        // A backslash as the last character fails this test and is added as itself by the final
        // branch.
        if (c == '\\' && i + 1 < text.size()) {
            prev = static_cast<unsigned char>(text[i + 1]);
            set.Add(prev);
            i += 2;
        } else if (c == '-') {
            // A trailing "-" is a range up to #0, which adds nothing unless
            // the previous character is #0 itself.
            unsigned char to = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
            // A range leaves prev unchanged, so "a-c-e" adds 'a'..'e'.
            if (to >= prev) set.AddRange(prev, to);
            i += 2;
        } else {
            set.Add(c);
            prev = c;
            ++i;
        }
    }
    return set;
}

std::string FormatCharSet(const CharSet& set) {
    std::string out;
    unsigned c = 0;
    while (c < 256) {
        if (!set.Has(static_cast<unsigned char>(c))) {
            ++c;
            continue;
        }
        unsigned last = c;
        while (last + 1 < 256 && set.Has(static_cast<unsigned char>(last + 1))) ++last;
        if (c == '\\' || c == '-') out += '\\';
        out += static_cast<char>(c);
        if (last > c) {
            out += '-';
            out += static_cast<char>(last);
        }
        c = last + 1;
    }
    return out;
}

CharSet DefaultFirstIdentChars() {
    CharSet s;
    s.AddRange('A', 'Z');
    s.Add('_');
    s.AddRange('a', 'z');
    return s;
}

CharSet DefaultOtherIdentChars() {
    CharSet s = DefaultFirstIdentChars();
    s.AddRange('0', '9');
    return s;
}

}  // namespace lumetra::syntax
