/*
 * Builds SVG text fragments into a string the caller owns. Character data goes through AppendChar,
 * which escapes XML specials, writes ASCII raw and everything else as a decimal reference, and
 * reports characters XML cannot carry so that AppendXml and AppendXmlUtf8 can count them. Numbers
 * go through codec::AppendFixed4 and colours become hex from the resolved ColorRef. AppendPaint
 * assembles a shape's fill and stroke attributes and points hatched fills at a pattern whose cell
 * HatchCell draws.
 */
#include "image/detail/svg_markup.h"

#include <charconv>

#include "codec/number.h"
#include "platform/codepage.h"

namespace lumetra::image::detail {

namespace {

// The reference is decimal, not hex: U+00E9 becomes "&#233;". Sixteen bytes hold the ten digits of
// any 32-bit value.
void AppendReference(std::string& out, char32_t c) {
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint32_t>(c));
    out += "&#";
    out.append(buf, end);
    out += ';';
}

// One character; false when XML cannot hold it.
bool AppendChar(std::string& out, char32_t c, XmlContext context) {
    // The specials are escaped in both contexts; a double quote is escaped only inside an
    // attribute, where it would end the value.
    switch (c) {
        case '&':
            out += "&amp;";
            return true;
        case '\'':
            out += "&apos;";
            return true;
        case '>':
            out += "&gt;";
            return true;
        case '<':
            out += "&lt;";
            return true;
        case '"':
            if (context == XmlContext::Attribute) {
                out += "&quot;";
            } else {
                out += '"';
            }
            return true;
        default:
            break;
    }
    // A rejected character writes nothing, so the caller's count is the only trace of it.
    if (!IsXmlChar(c)) return false;
    // DEL is allowed but discouraged raw; it goes as a reference like the
    // C1 controls after it.
    if (c < 0x7F) {
        out += static_cast<char>(c);
    } else {
        AppendReference(out, c);
    }
    return true;
}

}  // namespace

int AppendXml(std::string& out, std::u16string_view text, XmlContext context) {
    int dropped = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // The common case, plain ASCII letters and digits, goes by runs.
        std::size_t j = i;
        while (j < text.size()) {
            const char16_t u = text[j];
            // The run stops at anything AppendChar might change: controls, DEL and above, and the
            // five specials. The run before that point is copied byte for byte.
            if (u < 0x20 || u >= 0x7F || u == '&' || u == '\'' || u == '>' || u == '<' ||
                u == '"') {
                break;
            }
            ++j;
        }
        for (; i < j; ++i) out += static_cast<char>(text[i]);
        if (i == text.size()) break;
        // Reads one character at i and moves i past it, so the outer loop always advances.
        const char32_t c = platform::DecodeUtf16(text, i);
        if (!AppendChar(out, c, context)) ++dropped;
    }
    return dropped;
}

int AppendXmlUtf8(std::string& out, std::string_view text, XmlContext context) {
    int dropped = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t c = platform::DecodeUtf8(text, i);
        if (!AppendChar(out, c, context)) ++dropped;
    }
    return dropped;
}

void AppendNumber(std::string& out, double x) {
    codec::AppendFixed4(out, x);
}

void AppendShortNumber(std::string& out, double x) {
    // Trailing zeros are trimmed, then a bare point: 25.0000 gives "25" and 7.8000 gives "7.8". A
    // value that rounds to "-0.0000" trims to "-0" and is written as "0".
    const std::size_t start = out.size();
    codec::AppendFixed4(out, x);
    std::size_t end = out.size();
    while (out[end - 1] == '0') --end;
    if (out[end - 1] == '.') --end;
    out.resize(end);
    if (out.compare(start, std::string::npos, "-0") == 0) out.replace(start, 2, "0");
}

void AppendInt(std::string& out, long long v) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, end);
}

void AppendColor(std::string& out, platform::TColor color) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Example: red 255, green 128 and blue 0 give "#FF8000"; each byte becomes two digits, high
    // nibble first.
    const gdi::ColorRef c = engine::ToColorRef(color);
    out += '#';
    for (std::uint8_t b : {gdi::GetRValue(c), gdi::GetGValue(c), gdi::GetBValue(c)}) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
}

std::string_view HatchPath(engine::TBrushStyle style) {
    using S = engine::TBrushStyle;
    // Each path draws on a 5 by 5 cell, and its lines meet the cell's edges at 2.5, so
    // neighbouring cells join into continuous hatching.
    switch (style) {
        case S::bsHorizontal:
            return "M 0 2.5 L 5 2.5";
        case S::bsVertical:
            return "M 2.5 0 L 2.5 5";
        case S::bsFDiagonal:
            return "M 2.5 0 L 0 2.5 M 5 2.5 L 2.5 5";
        case S::bsBDiagonal:
            return "M 2.5 0 L 5 2.5 M 0 2.5 L 2.5 5";
        case S::bsCross:
            return "M 2.5 0 L 2.5 5 M 0 2.5 L 5 2.5";
        case S::bsDiagCross:
            return "M 2.5 0 L 0 2.5 L 2.5 5 L 5 2.5 z";
        default:
            return {};
    }
}

std::string HatchCell(const engine::TBrush& brush) {
    std::string s = "<path fill=\"none\" stroke=\"";
    AppendColor(s, brush.Color);
    s += "\" d=\"";
    s += HatchPath(brush.Style);
    s += "\" />";
    return s;
}

void AppendPaint(std::string& out, const engine::TPen* pen, const engine::TBrush* brush,
                 int patternIndex) {
    using engine::TBrushStyle;
    using engine::TPenStyle;
    // A missing brush and a clear one both leave the shape unfilled. Any style other than clear or
    // solid counts as hatched and refers to the pattern gtPattern plus its index, so index 3 gives
    // url(#gtPattern3).
    if (!brush || brush->Style == TBrushStyle::bsClear) {
        out += "fill=\"none\"";
    } else if (brush->Style == TBrushStyle::bsSolid) {
        out += "fill=\"";
        AppendColor(out, brush->Color);
        out += "\" ";
    } else {
        out += "fill=\"url(#gtPattern";
        AppendInt(out, patternIndex);
        out += ")\" ";
    }
    // Without a pen that draws, the output is the fill attribute alone.
    if (!pen || pen->Style == TPenStyle::psClear) return;
    out += " style=\"stroke:";
    AppendColor(out, pen->Color);
    out += "; stroke-width:";
    AppendInt(out, pen->Width);
    // Dash lengths are in millimetres and do not grow with the pen width; every other style draws
    // solid.
    switch (pen->Style) {
        case TPenStyle::psDash:
            out += "; stroke-dasharray: 3mm,1mm";
            break;
        case TPenStyle::psDot:
            out += "; stroke-dasharray: 1mm,1mm";
            break;
        case TPenStyle::psDashDot:
            out += "; stroke-dasharray: 3mm,1mm,1mm,1mm";
            break;
        case TPenStyle::psDashDotDot:
            out += "; stroke-dasharray: 3mm,1mm,1mm,1mm,1mm,1mm";
            break;
        default:
            break;
    }
    out += ";\"";
}

}  // namespace lumetra::image::detail
