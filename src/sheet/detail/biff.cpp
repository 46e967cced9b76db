/*
 * Serialises BIFF5 records. BiffBody collects a body as little-endian fields appended in call
 * order, and each appender returns the body so calls chain. The Set functions patch fields of a
 * body that already has its size. The builders below fill fixed layouts and map the program's
 * alignment and brush codes to BIFF codes. WriteRecord puts the four-byte header before a finished
 * body.
 */
#include "sheet/detail/biff.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace lumetra::sheet::detail {

BiffBody& BiffBody::U8(std::uint8_t v) {
    bytes_.push_back(v);
    return *this;
}

BiffBody& BiffBody::U16(std::uint16_t v) {
    // Low byte first: 0x1234 is written as 34 12.
    bytes_.push_back(static_cast<std::uint8_t>(v));
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
    return *this;
}

BiffBody& BiffBody::U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
}

BiffBody& BiffBody::Double(double v) {
    // bit_cast copies the double's bit pattern unchanged into an integer, which is then written
    // low byte first like U32.
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    return *this;
}

BiffBody& BiffBody::Bytes(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

BiffBody& BiffBody::Bytes(std::string_view bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

BiffBody& BiffBody::Zeros(std::size_t count) {
    bytes_.insert(bytes_.end(), count, 0);
    return *this;
}

void BiffBody::Set8(std::size_t offset, std::uint8_t v) {
    // at() throws std::out_of_range past the end, so the Set functions only overwrite bytes the
    // body already has.
    bytes_.at(offset) = v;
}

void BiffBody::Set16(std::size_t offset, std::uint16_t v) {
    Set8(offset, static_cast<std::uint8_t>(v));
    Set8(offset + 1, static_cast<std::uint8_t>(v >> 8));
}

void BiffBody::Set32(std::size_t offset, std::uint32_t v) {
    Set16(offset, static_cast<std::uint16_t>(v));
    Set16(offset + 2, static_cast<std::uint16_t>(v >> 16));
}

void WriteRecord(std::vector<std::uint8_t>& out, BiffRecord number,
                 std::span<const std::uint8_t> body) {
    // Checked before the length is narrowed to 16 bits, where a length of 65536 would wrap to 0.
    if (body.size() > kMaxRecordBody) {
        throw std::length_error("BIFF record body of " + std::to_string(body.size()) + " bytes");
    }
    const auto n = static_cast<std::uint16_t>(number);
    const auto len = static_cast<std::uint16_t>(body.size());
    // A LABEL (0x0204) with a 10-byte body gets the header 04 02 0A 00.
    const std::uint8_t header[4] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                    static_cast<std::uint8_t>(len),
                                    static_cast<std::uint8_t>(len >> 8)};
    out.insert(out.end(), header, header + 4);
    out.insert(out.end(), body.begin(), body.end());
}

BiffBody BofBody(std::uint16_t version, std::uint16_t type) {
    BiffBody b;
    b.U16(version).U16(type).U16(0x126B).U16(0x07CC);
    return b;
}

BiffBody FontBody(const BiffFont& font) {
    // The name's length is stored in one byte below, so at most 255 bytes of the name are written.
    const std::string_view name =
        std::string_view(font.Name).substr(0, std::min<std::size_t>(font.Name.size(), 255));
    // Bit 0 repeats the weight's boldness, as BIFF5 has it; readers that
    // take the flags rather than the weight see bold text only so.
    std::uint16_t options = 0;
    if (font.Bold) options |= 0x0001;
    if (font.Italic) options |= 0x0002;
    if (font.StrikeOut) options |= 0x0008;
    BiffBody b;
    // A twip is a twentieth of a point, so the default 200 is 10 points. The weight field is 700
    // for bold and 400 otherwise.
    b.U16(static_cast<std::uint16_t>(font.HeightTwips))
        .U16(options)
        .U16(font.ColorIndex)
        .U16(font.Bold ? 700 : 400)
        .U16(0)  // neither superscript nor subscript
        .U8(font.Underline ? 1 : 0)
        .U8(0)  // family
        .U8(font.Charset)
        .U8(0)
        .U8(static_cast<std::uint8_t>(name.size()))
        .Bytes(name);
    return b;
}

std::uint8_t XfAlignment(std::uint8_t horzAlign, bool wordWrap) {
    std::uint8_t a = 1;  // left
    // The program's codes map as 0 left to 1, 1 right to 3, 2 centre to 2 and 4 general to 0, and
    // any other code stays left. Centred with word wrap gives 0x0A.
    switch (horzAlign) {
        case 1:
            a = 3;
            break;
        case 2:
            a = 2;
            break;
        case 4:
            a = 0;
            break;
        default:
            break;
    }
    return wordWrap ? static_cast<std::uint8_t>(a | 0x08) : a;
}

std::uint8_t FillPattern(engine::TBrushStyle style) {
    using engine::TBrushStyle;
    switch (style) {
        case TBrushStyle::bsSolid:
            return 1;
        case TBrushStyle::bsClear:
            return 0;
        case TBrushStyle::bsHorizontal:
            return 11;
        case TBrushStyle::bsVertical:
            return 12;
        case TBrushStyle::bsFDiagonal:
            return 7;
        case TBrushStyle::bsBDiagonal:
            return 8;
        case TBrushStyle::bsCross:
            return 15;
        case TBrushStyle::bsDiagCross:
            return 9;
    }
    // Reached only for a value outside the cases above, which then gets pattern 0.
    return 0;
}

BiffBody CellXfBody(const CellXf& xf) {
    // Bytes 8..15 are two 32-bit words of bit fields: fill colours (0-15),
    // fill pattern (16-21), bottom line style (22-24) and colour (25-31);
    // then top, left, right line styles (3 bits each) and the top, left,
    // right colours (7 bits each).
    std::uint32_t w8 = xf.FillColors | (std::uint32_t{xf.FillPattern} & 0x3F) << 16;
    // For FillColors 0x20C0 and pattern 1, w8 is 0x000120C0. Without a border, w12 stays 0 and
    // bits 22..31 of w8 stay clear.
    std::uint32_t w12 = 0;
    if (xf.Border) {
        // Masked so that an out-of-range style or colour cannot spill into the next field.
        const std::uint32_t s = xf.BorderStyle & 0x07;
        const std::uint32_t k = xf.BorderColor & 0x7F;
        // Style 1 in colour 8 adds 0x00400000 | 0x10000000 = 0x10400000 to w8.
        w8 |= s << 22 | k << 25;
        // The same style and colour go to the top, left and right edges: the styles at bits 0, 3
        // and 6, and the colours at bits 9, 16 and 23.
        w12 = s | s << 3 | s << 6 | k << 9 | k << 16 | k << 23;
    }
    BiffBody b;
    b.U16(xf.FontRef)
        .U16(xf.NumberFormat)
        .U16(0x0001)  // locked, a cell XF whose parent is style XF 0
        .U8(xf.Alignment)
        .U8(0)
        .U32(w8)
        .U32(w12);
    return b;
}

BiffBody StyleXfBody() {
    // Font 0, format 0, a locked style XF with the default colours: the
    // form every workbook repeats for its fifteen built-in style slots.
    BiffBody b;
    // Eight 16-bit fields, 16 bytes in all, the same size as a cell XF.
    b.U16(0).U16(0).U16(0xFFF5).U16(0xF420).U16(0x00C0).U16(0).U16(0).U16(0);
    return b;
}

BiffBody BoundSheetBody(std::uint32_t bofOffset, std::string_view name) {
    // Cut to 255 bytes because the name's length is stored in one byte.
    name = name.substr(0, std::min<std::size_t>(name.size(), 255));
    BiffBody b;
    b.U32(bofOffset).U16(0).U8(static_cast<std::uint8_t>(name.size())).Bytes(name);
    return b;
}

BiffBody ColInfoBody(std::uint16_t column, std::uint16_t width) {
    BiffBody b;
    // The first and last column are both `column`, so the record covers that one column. The body
    // is 11 bytes.
    b.U16(column).U16(column).U16(width).U16(15).U16(0).U8(0);
    return b;
}

BiffBody NumberBody(std::uint16_t row, std::uint16_t column, std::uint16_t xf, double value) {
    BiffBody b;
    b.U16(row).U16(column).U16(xf).Double(value);
    return b;
}

BiffBody LabelBody(std::uint16_t row, std::uint16_t column, std::uint16_t xf,
                   std::string_view text) {
    text = text.substr(0, std::min(text.size(), kMaxLabelBytes));
    BiffBody b;
    b.U16(row).U16(column).U16(xf).U16(static_cast<std::uint16_t>(text.size())).Bytes(text);
    return b;
}

}  // namespace lumetra::sheet::detail
