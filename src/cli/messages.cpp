/*
 * Keeps text for standard error on one visible line. Bytes below 32 and byte 127 become C escapes,
 * while bytes from 128 up, UTF-8 included, pass unchanged. EscapeControls and Quoted escape every
 * control byte. OneLine instead folds line breaks into spaces, but escapes any of the given paths
 * whole, so a file name's own line break still shows as \n.
 */
#include "cli/messages.h"

#include <cstdio>

namespace lumetra::cli {

namespace {

bool IsControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 32 || u == 127;
}

void AppendEscaped(std::string& out, char c) {
    switch (c) {
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default: {
            char hex[8];
            // Any other control byte becomes \x and two hex digits, as ESC gives \x1b: four
            // characters and the terminator fit the 8-byte buffer.
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
            out += hex;
        }
    }
}

bool IsBreak(char c) {
    return c == '\n' || c == '\r';
}

}  // namespace

std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (IsControl(c)) {
            AppendEscaped(out, c);
        } else {
            out += c;
        }
    }
    return out;
}

std::string Quoted(std::string_view path) {
    return "\"" + EscapeControls(path) + "\"";
}

std::string OneLine(std::string_view text, const std::vector<std::string>& paths) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // A path is escaped as a whole, so its line breaks stay visible
        // rather than being joined like the message's own.
        bool matched = false;
        for (const std::string& p : paths) {
            if (!p.empty() && text.compare(i, p.size(), p) == 0) {
                out += EscapeControls(p);
                i += p.size();
                matched = true;
                break;
            }
        }
        if (matched) continue;
        const char c = text[i];
        // A run of breaks and the spaces around it folds into one space: "a \r\n  b" gives "a b".
        // At the start or end of the text no space is added.
        if (IsBreak(c)) {
            while (!out.empty() && out.back() == ' ') out.pop_back();
            while (i < text.size() && (IsBreak(text[i]) || text[i] == ' ')) ++i;
            if (!out.empty() && i < text.size()) out += ' ';
            continue;
        }
        if (IsControl(c)) {
            AppendEscaped(out, c);
        } else {
            out += c;
        }
        ++i;
    }
    return out;
}

}  // namespace lumetra::cli
