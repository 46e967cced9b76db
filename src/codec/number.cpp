/*
 * Writes a double as fixed-point text with four decimals through std::to_chars, which never reads
 * the C locale; FormatFixed4 is AppendFixed4 into a new string.
 */
#include "codec/number.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace lumetra::codec {

void AppendFixed4(std::string& out, double x) {
    if (!std::isfinite(x)) x = 0;
    char buf[64];
    // std::to_chars is locale-independent; rounding is to nearest, like %.4f.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 4);
    // A finite value too long for the 64-character buffer, such as 1e100 with its 101 integer
    // digits, fails here and is written as zero.
    if (ec != std::errc()) {
        out += "0.0000";
        return;
    }
    std::string_view s(buf, static_cast<std::size_t>(end - buf));
    // Also catches negatives that round to zero: -0.00004 formats as -0.0000.
    if (s == "-0.0000") s = "0.0000";
    out += s;
}

std::string FormatFixed4(double x) {
    std::string s;
    AppendFixed4(s, x);
    return s;
}

}  // namespace lumetra::codec
