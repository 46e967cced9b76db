/*
 * Decodes enhanced-metafile bytes into typed records. EmfReader's constructor copies the file,
 * walks it record by record by each record's size field, and keeps one EmfRecord view per record
 * up to and including EMR_EOF. Each EmfRecord accessor first checks through Expect that the
 * record's type is one it decodes, then through Need that the record is long enough for its fixed
 * fields, then reads little-endian fields at fixed offsets. Variable parts (point lists, strings,
 * spacing arrays, style entries, palettes, regions, DIBs) are checked by dividing the bytes left
 * by the element size before anything is reserved or read. Every failure goes through Fail, which
 * throws EmfError with the record's name or type number, its index and its byte offset.
 */
#include "platform/gdi/emf_reader.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/gdi/bmp_codec.h"
#include "platform/gdi/detail/little_endian.h"

namespace lumetra::gdi {

namespace {

using detail::F32At;
using detail::I16At;
using detail::I32At;
using detail::U16At;
using detail::U32At;

// Fixed part of the header record, up to and including the millimeter size at 80..87; the
// description offset may not fall below it, and the optional extensions start right after it.
constexpr std::size_t kMinHeaderSize = 88;

// Builds the message EmfError carries: "EMF record 3 at byte 120: " followed by what, which Fail
// has already prefixed with the record's name.
std::string Describe(const std::string& what, std::size_t index, std::size_t offset) {
    return "EMF record " + std::to_string(index) + " at byte " + std::to_string(offset) + ": " +
           what;
}

// Four consecutive signed 32-bit values, 16 bytes from at, taken in the order they lie in the
// record.
Rect RectAt(std::span<const std::uint8_t> b, std::size_t at) {
    return {I32At(b, at), I32At(b, at + 4), I32At(b, at + 8), I32At(b, at + 12)};
}

Point PointAt(std::span<const std::uint8_t> b, std::size_t at) {
    return {I32At(b, at), I32At(b, at + 4)};
}

// Six consecutive 32-bit floats, 24 bytes from at, in record order.
XForm XFormAt(std::span<const std::uint8_t> b, std::size_t at) {
    return {F32At(b, at),      F32At(b, at + 4),  F32At(b, at + 8),
            F32At(b, at + 12), F32At(b, at + 16), F32At(b, at + 20)};
}

// Relies on the 16-bit point records having consecutive type numbers from EMR_POLYBEZIER16 to
// EMR_POLYDRAW16; every type in that range stores each point as two 16-bit values instead of two
// 32-bit ones.
bool Is16Bit(std::uint32_t type) {
    return type >= EMR_POLYBEZIER16 && type <= EMR_POLYDRAW16;
}

}  // namespace

EmfError::EmfError(const std::string& what, std::size_t recordIndex, std::size_t byteOffset)
    : Error(Describe(what, recordIndex, byteOffset)),
      recordIndex_(recordIndex),
      byteOffset_(byteOffset) {}

// The type is the first 32-bit field of every record; the reader only builds records of at least 8
// bytes, so this read stays inside the record.
std::uint32_t EmfRecord::Type() const {
    return U32At(bytes_, 0);
}

// Uses the record's name when EmfRecordName knows the type, otherwise "type N", so records of
// unknown types still get a readable message.
void EmfRecord::Fail(const std::string& what) const {
    std::string name(EmfRecordName(Type()));
    if (name.empty()) name = "type " + std::to_string(Type());
    throw EmfError(name + ": " + what, index_, offset_);
}

// Guards every accessor: calling one on a record of another type throws instead of reading fields
// at offsets that mean something else.
void EmfRecord::Expect(std::initializer_list<std::uint32_t> types, const char* accessor) const {
    if (std::find(types.begin(), types.end(), Type()) == types.end()) {
        Fail(std::string("the record has no ") + accessor);
    }
}

// Compares with the record's own length, which the reader has already checked lies inside the
// file, so every fixed-offset read after a passing Need stays in bounds.
void EmfRecord::Need(std::size_t size) const {
    if (bytes_.size() < size) {
        Fail("the record's " + std::to_string(bytes_.size()) + " bytes are fewer than the " +
             std::to_string(size) + " its fields need");
    }
}

std::uint32_t EmfRecord::Value() const {
    Expect({EMR_SETMAPMODE, EMR_SETBKMODE, EMR_SETPOLYFILLMODE, EMR_SETROP2, EMR_SETSTRETCHBLTMODE,
            EMR_SETTEXTALIGN, EMR_SETTEXTCOLOR, EMR_SETBKCOLOR, EMR_SELECTOBJECT, EMR_DELETEOBJECT,
            EMR_SELECTPALETTE, EMR_RESTOREDC, EMR_SETMITERLIMIT, EMR_SETICMMODE, EMR_SELECTCLIPPATH,
            EMR_SETARCDIRECTION, EMR_SETMAPPERFLAGS},
           "single value");
    // Type and size take 8 bytes; the one 32-bit parameter follows at 8.
    Need(12);
    return U32At(bytes_, 8);
}

Point EmfRecord::PointValue() const {
    Expect({EMR_SETWINDOWORGEX, EMR_SETVIEWPORTORGEX, EMR_SETBRUSHORGEX, EMR_MOVETOEX, EMR_LINETO},
           "point");
    Need(16);
    return PointAt(bytes_, 8);
}

gdi::Size EmfRecord::SizeValue() const {
    Expect({EMR_SETWINDOWEXTEX, EMR_SETVIEWPORTEXTEX}, "size");
    Need(16);
    return {I32At(bytes_, 8), I32At(bytes_, 12)};
}

Rect EmfRecord::RectValue() const {
    Expect({EMR_INTERSECTCLIPRECT, EMR_EXCLUDECLIPRECT, EMR_FILLPATH, EMR_STROKEPATH,
            EMR_STROKEANDFILLPATH},
           "rectangle");
    Need(24);
    return RectAt(bytes_, 8);
}

EmfHeader EmfRecord::Header() const {
    Expect({EMR_HEADER}, "header");
    Need(kMinHeaderSize);
    EmfHeader h;
    h.headerSize = Size();
    h.bounds = RectAt(bytes_, 8);
    h.frame = RectAt(bytes_, 24);
    h.signature = U32At(bytes_, 40);
    h.version = U32At(bytes_, 44);
    h.bytes = U32At(bytes_, 48);
    h.records = U32At(bytes_, 52);
    h.handles = U16At(bytes_, 56);
    const std::uint32_t nDescription = U32At(bytes_, 60);
    const std::uint32_t offDescription = U32At(bytes_, 64);
    h.palEntries = U32At(bytes_, 68);
    h.device = {I32At(bytes_, 72), I32At(bytes_, 76)};
    h.millimeters = {I32At(bytes_, 80), I32At(bytes_, 84)};
    if (nDescription > 0) {
        // The description is nDescription 16-bit characters at offDescription; dividing the room
        // left by 2 instead of multiplying the count keeps a huge count from overflowing. Example:
        // Size 108 and offset 100 leave room for 4 characters, so nDescription 5 fails.
        if (offDescription < kMinHeaderSize || offDescription > Size() ||
            nDescription > (Size() - offDescription) / 2) {
            Fail("the description lies outside the header");
        }
        for (std::uint32_t i = 0; i < nDescription; ++i) {
            h.description.push_back(static_cast<char16_t>(U16At(bytes_, offDescription + 2 * i)));
        }
    }
    // The extensions are there when the header is long enough and the
    // description does not start where they would be.
    const auto extension = [&](std::size_t end) {
        // Example: a 108-byte header whose description starts at 100 gives extension(100) but not
        // extension(108), so the micrometer size keeps its default.
        return Size() >= end && (nDescription == 0 || offDescription >= end);
    };
    if (extension(100)) {
        h.pixelFormatSize = U32At(bytes_, 88);
        h.pixelFormatOffset = U32At(bytes_, 92);
        h.openGL = U32At(bytes_, 96);
    }
    if (extension(108)) h.micrometers = {I32At(bytes_, 100), I32At(bytes_, 104)};
    return h;
}

EmfScaleExt EmfRecord::ScaleExt() const {
    Expect({EMR_SCALEVIEWPORTEXTEX, EMR_SCALEWINDOWEXTEX}, "scale factors");
    Need(24);
    return {I32At(bytes_, 8), I32At(bytes_, 12), I32At(bytes_, 16), I32At(bytes_, 20)};
}

EmfTransform EmfRecord::Transform() const {
    Expect({EMR_SETWORLDTRANSFORM, EMR_MODIFYWORLDTRANSFORM}, "transform");
    EmfTransform t;
    // SETWORLDTRANSFORM holds just the 24-byte matrix; MODIFYWORLDTRANSFORM adds the mode at 32
    // and so needs 4 more bytes. For SETWORLDTRANSFORM, mode keeps EmfTransform's default.
    if (Type() == EMR_SETWORLDTRANSFORM) {
        Need(32);
    } else {
        Need(36);
        t.mode = U32At(bytes_, 32);
    }
    t.xform = XFormAt(bytes_, 8);
    return t;
}

EmfShape EmfRecord::ShapeValue() const {
    Expect({EMR_RECTANGLE, EMR_ELLIPSE, EMR_ROUNDRECT, EMR_ARC, EMR_ARCTO, EMR_CHORD, EMR_PIE},
           "shape");
    EmfShape s;
    // RECTANGLE and ELLIPSE carry only the box, ROUNDRECT adds the corner size, and ARC, ARCTO,
    // CHORD and PIE add start and end points; each case checks its own length before the shared
    // box read below.
    switch (Type()) {
        case EMR_RECTANGLE:
        case EMR_ELLIPSE:
            Need(24);
            break;
        case EMR_ROUNDRECT:
            Need(32);
            s.corner = {I32At(bytes_, 24), I32At(bytes_, 28)};
            break;
        default:
            Need(40);
            s.start = PointAt(bytes_, 24);
            s.end = PointAt(bytes_, 32);
            break;
    }
    s.box = RectAt(bytes_, 8);
    return s;
}

namespace {

// Reads count points from at. With small, each point is two 16-bit values (4 bytes); otherwise it
// is two 32-bit values (8 bytes). Callers check beforehand that count points fit in the record.
std::vector<Point> PointsAt(std::span<const std::uint8_t> b, std::size_t at, std::size_t count,
                            bool small) {
    std::vector<Point> points;
    points.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (small) {
            points.push_back({I16At(b, at + 4 * i), I16At(b, at + 4 * i + 2)});
        } else {
            points.push_back(PointAt(b, at + 8 * i));
        }
    }
    return points;
}

}  // namespace

EmfPoly EmfRecord::Poly() const {
    Expect({EMR_POLYGON, EMR_POLYLINE, EMR_POLYBEZIER, EMR_POLYLINETO, EMR_POLYBEZIERTO,
            EMR_POLYGON16, EMR_POLYLINE16, EMR_POLYBEZIER16, EMR_POLYLINETO16, EMR_POLYBEZIERTO16},
           "point list");
    // Type, size, 16-byte bounds and the point count take 28 bytes; the points follow.
    Need(28);
    const bool small = Is16Bit(Type());
    const std::size_t pointSize = small ? 4 : 8;
    const std::uint32_t count = U32At(bytes_, 24);
    // Division instead of multiplication keeps a count near 2^32 from overflowing. Example: a
    // 44-byte POLYLINE16 has room for (44-28)/4 = 4 points, so a count of 5 fails.
    if (count > (Size() - 28) / pointSize) {
        Fail(std::to_string(count) + " points do not fit in the record");
    }
    return {RectAt(bytes_, 8), PointsAt(bytes_, 28, count, small)};
}

EmfPolyPoly EmfRecord::PolyPoly() const {
    Expect({EMR_POLYPOLYGON, EMR_POLYPOLYLINE, EMR_POLYPOLYGON16, EMR_POLYPOLYLINE16},
           "point lists");
    Need(32);
    const bool small = Is16Bit(Type());
    const std::size_t pointSize = small ? 4 : 8;
    const std::uint32_t polys = U32At(bytes_, 24);
    const std::uint32_t count = U32At(bytes_, 28);
    // The per-polygon counts come first, 4 bytes each; the points start after them at pointsAt.
    if (polys > (Size() - 32) / 4) Fail(std::to_string(polys) + " counts do not fit in the record");
    const std::size_t pointsAt = 32 + std::size_t{polys} * 4;
    if (count > (Size() - pointsAt) / pointSize) {
        Fail(std::to_string(count) + " points do not fit in the record");
    }
    EmfPolyPoly p;
    p.bounds = RectAt(bytes_, 8);
    p.counts.reserve(polys);
    // Summed in 64 bits so that many large counts cannot wrap around and appear to match count.
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < polys; ++i) {
        p.counts.push_back(U32At(bytes_, 32 + 4 * i));
        total += p.counts.back();
    }
    // The counts must split the points exactly: counts 3 and 4 need count 7.
    if (total != count) {
        Fail("the counts add up to " + std::to_string(total) + ", not to the " +
             std::to_string(count) + " points");
    }
    p.points = PointsAt(bytes_, pointsAt, count, small);
    return p;
}

EmfPolyDraw EmfRecord::PolyDraw() const {
    Expect({EMR_POLYDRAW, EMR_POLYDRAW16}, "point list with types");
    Need(28);
    const bool small = Is16Bit(Type());
    const std::size_t pointSize = small ? 4 : 8;
    const std::uint32_t count = U32At(bytes_, 24);
    // Each point takes its own size plus one type byte, since the types array follows the points.
    // Example: a 48-byte POLYDRAW16 fits (48-28)/5 = 4 points.
    if (count > (Size() - 28) / (pointSize + 1)) {
        Fail(std::to_string(count) + " points do not fit in the record");
    }
    EmfPolyDraw p;
    p.bounds = RectAt(bytes_, 8);
    p.points = PointsAt(bytes_, 28, count, small);
    // The check above keeps typesAt + count within the record size, so the copy of the type bytes
    // stays inside the record.
    const std::size_t typesAt = 28 + count * pointSize;
    p.types.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(typesAt),
                   bytes_.begin() + static_cast<std::ptrdiff_t>(typesAt + count));
    return p;
}

EmfText EmfRecord::Text() const {
    Expect({EMR_EXTTEXTOUTW, EMR_EXTTEXTOUTA}, "text");
    // EMRTEXT starts at 36; its rectangle is left out with ETO_NO_RECT.
    Need(60);
    EmfText t;
    t.bounds = RectAt(bytes_, 8);
    t.graphicsMode = U32At(bytes_, 24);
    t.exScale = F32At(bytes_, 28);
    t.eyScale = F32At(bytes_, 32);
    t.reference = PointAt(bytes_, 36);
    const std::uint32_t chars = U32At(bytes_, 44);
    const std::uint32_t offString = U32At(bytes_, 48);
    t.options = U32At(bytes_, 52);
    // Without ETO_NO_RECT, the 16-byte clip rectangle sits at 56 and moves the spacing-array
    // offset from 56 to 72.
    std::size_t offDxAt = 56;
    if ((t.options & ETO_NO_RECT) == 0) {
        Need(76);
        t.rect = RectAt(bytes_, 56);
        offDxAt = 72;
    }
    const std::uint32_t offDx = U32At(bytes_, offDxAt);
    // With no characters, the string and the spacing array stay empty and their offsets are not
    // looked at.
    if (chars == 0) return t;
    const bool wide = Type() == EMR_EXTTEXTOUTW;
    const std::size_t charSize = wide ? 2 : 1;
    // An offString below 8 would point into the type and size fields. Example: EXTTEXTOUTW with 10
    // characters needs 20 bytes from offString.
    if (offString < 8 || offString > Size() || chars > (Size() - offString) / charSize) {
        Fail("the " + std::to_string(chars) + " characters at offset " + std::to_string(offString) +
             " lie outside the record");
    }
    if (wide) {
        t.text.reserve(chars);
        for (std::uint32_t i = 0; i < chars; ++i) {
            t.text.push_back(static_cast<char16_t>(U16At(bytes_, offString + 2 * i)));
        }
    } else {
        t.ansi.assign(reinterpret_cast<const char*>(bytes_.data()) + offString, chars);
    }
    if (offDx != 0) {
        // With ETO_PDY, each character has an x and a y spacing, so the array holds twice chars
        // entries.
        const std::size_t entries = std::size_t{chars} * ((t.options & ETO_PDY) ? 2 : 1);
        if (offDx < 8 || offDx > Size() || entries > (Size() - offDx) / 4) {
            Fail("the spacing array at offset " + std::to_string(offDx) +
                 " lies outside the record");
        }
        t.dx.reserve(entries);
        for (std::size_t i = 0; i < entries; ++i) t.dx.push_back(I32At(bytes_, offDx + 4 * i));
    }
    return t;
}

EmfCreatePen EmfRecord::CreatePen() const {
    Expect({EMR_CREATEPEN, EMR_EXTCREATEPEN}, "pen");
    EmfCreatePen p;
    // CREATEPEN reads style, width and color (the 4 bytes at 20 are not read); EXTCREATEPEN places
    // them differently and adds brush style, hatch and style entries.
    if (Type() == EMR_CREATEPEN) {
        Need(28);
        p.index = U32At(bytes_, 8);
        p.pen.style = U32At(bytes_, 12);
        p.pen.width = I32At(bytes_, 16);
        p.pen.color = U32At(bytes_, 24);
        return p;
    }
    Need(52);
    p.extended = true;
    p.index = U32At(bytes_, 8);
    p.pen.style = U32At(bytes_, 28);
    p.pen.width = I32At(bytes_, 32);
    p.brushStyle = U32At(bytes_, 36);
    p.pen.color = U32At(bytes_, 40);
    p.brushHatch = U32At(bytes_, 44);
    const std::uint32_t entries = U32At(bytes_, 48);
    // The style entries follow at 52, 4 bytes each.
    if (entries > (Size() - 52) / 4) {
        Fail(std::to_string(entries) + " style entries do not fit in the record");
    }
    p.pen.styleEntries.reserve(entries);
    for (std::uint32_t i = 0; i < entries; ++i)
        p.pen.styleEntries.push_back(U32At(bytes_, 52 + 4 * i));
    return p;
}

namespace {

// The DIB a bitmap record points at, or nullopt when it carries none.
struct Dib {
    std::optional<Bitmap> bitmap;
    // Defaults to bottom-up; DibOf sets it from the info header's height sign.
    bool bottomUp = true;
};

}  // namespace

// Decodes the DIB at (offBmi, cbBmi, offBits, cbBits) of the record. scans,
// when non-zero, limits the rows to what SETDIBITSTODEVICE carries.
static Dib DibOf(const EmfRecord& r, std::span<const std::uint8_t> bytes, std::size_t fieldsAt,
                 std::uint32_t scans = 0) {
    // The four fields lie in this order at fieldsAt: info offset, info size, bits offset, bits
    // size.
    const std::uint32_t offBmi = U32At(bytes, fieldsAt);
    const std::uint32_t cbBmi = U32At(bytes, fieldsAt + 4);
    const std::uint32_t offBits = U32At(bytes, fieldsAt + 8);
    const std::uint32_t cbBits = U32At(bytes, fieldsAt + 12);
    Dib dib;
    // A zero info size means the record carries no bitmap: bitmap stays nullopt and bottomUp stays
    // true.
    if (cbBmi == 0) return dib;
    const std::size_t size = bytes.size();
    // Each offset is compared with the size before the subtraction, so size - offset never wraps.
    if (offBmi > size || cbBmi > size - offBmi || offBits > size || cbBits > size - offBits) {
        r.Fail("the bitmap lies outside the record");
    }
    // The info header is copied so that its height can be patched below without touching the
    // reader's bytes.
    std::vector<std::uint8_t> info(bytes.begin() + offBmi, bytes.begin() + offBmi + cbBmi);
    // An info header whose size field is 12 has no signed height and is taken as bottom-up; in any
    // other header of at least 12 bytes the height at 8 is signed, and a negative height means
    // top-down.
    if (info.size() >= 12 && U32At(info, 0) == 12) {
        dib.bottomUp = true;
    } else if (info.size() >= 12) {
        const std::int32_t height = I32At(info, 8);
        dib.bottomUp = height > 0;
        // SETDIBITSTODEVICE may carry fewer rows than the header declares, so the height is cut to
        // scans and keeps its sign. Example: height -100 with scans 20 becomes -20; height 100
        // becomes 20.
        if (scans != 0 && static_cast<std::int64_t>(scans) < std::abs(std::int64_t{height})) {
            detail::ByteWriter w(info);
            w.PatchU32(8,
                       static_cast<std::uint32_t>(height < 0 ? -static_cast<std::int32_t>(scans)
                                                             : static_cast<std::int32_t>(scans)));
        }
    }
    // Decoder errors are rethrown as EmfError for this record, so callers see one error type that
    // carries the record's index and offset.
    try {
        dib.bitmap = DecodeDib(info, bytes.subspan(offBits, cbBits));
    } catch (const BmpError& e) {
        r.Fail(e.what());
    } catch (const BitmapError& e) {
        r.Fail(e.what());
    }
    return dib;
}

EmfCreateBrush EmfRecord::CreateBrush() const {
    Expect({EMR_CREATEBRUSHINDIRECT, EMR_CREATEMONOBRUSH, EMR_CREATEDIBPATTERNBRUSHPT}, "brush");
    EmfCreateBrush b;
    // CREATEBRUSHINDIRECT carries only style, color and hatch; the two pattern-brush records carry
    // a usage and a DIB instead.
    if (Type() == EMR_CREATEBRUSHINDIRECT) {
        Need(24);
        b.index = U32At(bytes_, 8);
        b.brush.style = U32At(bytes_, 12);
        b.brush.color = U32At(bytes_, 16);
        b.brush.hatch = U32At(bytes_, 20);
        return b;
    }
    Need(32);
    b.index = U32At(bytes_, 8);
    b.usage = U32At(bytes_, 12);
    // The style comes from the record type, not from the record's bytes.
    b.brush.style = Type() == EMR_CREATEMONOBRUSH ? BS_PATTERN : BS_DIBPATTERNPT;
    Dib dib = DibOf(*this, bytes_, 16);
    // A pattern brush needs its DIB, so a record without one fails instead of returning an empty
    // pattern.
    if (!dib.bitmap) Fail("the pattern brush has no bitmap");
    b.brush.pattern = std::make_shared<const Bitmap>(std::move(*dib.bitmap));
    return b;
}

EmfCreateFont EmfRecord::CreateFont() const {
    Expect({EMR_EXTCREATEFONTINDIRECTW}, "font");
    // 12 bytes of type, size and object index, then 92 bytes of the font's fixed fields and face
    // name.
    Need(12 + 92);
    EmfCreateFont f;
    f.index = U32At(bytes_, 8);
    LogFont& lf = f.font;
    lf.height = I32At(bytes_, 12);
    lf.width = I32At(bytes_, 16);
    lf.escapement = I32At(bytes_, 20);
    lf.orientation = I32At(bytes_, 24);
    lf.weight = I32At(bytes_, 28);
    lf.italic = bytes_[32];
    lf.underline = bytes_[33];
    lf.strikeOut = bytes_[34];
    lf.charSet = bytes_[35];
    lf.outPrecision = bytes_[36];
    lf.clipPrecision = bytes_[37];
    lf.quality = bytes_[38];
    lf.pitchAndFamily = bytes_[39];
    // The face name stops at the first zero character.
    for (std::size_t i = 0; i < kLfFaceSize; ++i) {
        const char16_t c = static_cast<char16_t>(U16At(bytes_, 40 + 2 * i));
        if (c == 0) break;
        lf.faceName.push_back(c);
    }
    // When the whole field holds no zero character, the name is cut to kLfFaceSize - 1 characters.
    if (lf.faceName.size() >= kLfFaceSize) lf.faceName.resize(kLfFaceSize - 1);
    return f;
}

EmfCreatePalette EmfRecord::CreatePalette() const {
    Expect({EMR_CREATEPALETTE}, "palette");
    Need(16);
    EmfCreatePalette p;
    p.index = U32At(bytes_, 8);
    // The entry count is the 16-bit field at 14; the 16 bits at 12 are not read.
    const std::uint16_t count = U16At(bytes_, 14);
    if (count > (Size() - 16) / 4) {
        Fail(std::to_string(count) + " palette entries do not fit in the record");
    }
    p.palette.entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 16 + 4 * i;
        // Each entry is four bytes taken in record order.
        p.palette.entries.push_back({bytes_[at], bytes_[at + 1], bytes_[at + 2], bytes_[at + 3]});
    }
    return p;
}

EmfBlt EmfRecord::Blt() const {
    Expect({EMR_BITBLT, EMR_STRETCHBLT, EMR_MASKBLT, EMR_SETDIBITSTODEVICE, EMR_STRETCHDIBITS},
           "bitmap transfer");
    EmfBlt b;
    Dib dib;
    switch (Type()) {
        case EMR_BITBLT:
        case EMR_STRETCHBLT:
        case EMR_MASKBLT:
            // BITBLT needs 100 bytes, STRETCHBLT 108 (its source size sits at 100) and MASKBLT
            // 128; the three share the layout read below, up to byte 100.
            Need(Type() == EMR_BITBLT ? 100 : Type() == EMR_STRETCHBLT ? 108 : 128);
            b.dest = PointAt(bytes_, 24);
            b.destSize = {I32At(bytes_, 32), I32At(bytes_, 36)};
            b.rop = U32At(bytes_, 40);
            b.src = PointAt(bytes_, 44);
            b.srcXForm = XFormAt(bytes_, 52);
            b.srcBkColor = U32At(bytes_, 76);
            b.usage = U32At(bytes_, 80);
            // Only STRETCHBLT records its own source size; BITBLT and MASKBLT copy an area of the
            // destination's size, so srcSize takes destSize.
            b.srcSize = Type() == EMR_STRETCHBLT ? gdi::Size{I32At(bytes_, 100), I32At(bytes_, 104)}
                                                 : b.destSize;
            dib = DibOf(*this, bytes_, 84);
            break;
        case EMR_SETDIBITSTODEVICE:
            Need(76);
            b.dest = PointAt(bytes_, 24);
            b.src = PointAt(bytes_, 32);
            b.srcSize = {I32At(bytes_, 40), I32At(bytes_, 44)};
            // SETDIBITSTODEVICE does not stretch, so the destination size equals the source size.
            b.destSize = b.srcSize;
            b.usage = U32At(bytes_, 64);
            b.startScan = U32At(bytes_, 68);
            b.scans = U32At(bytes_, 72);
            // scans is passed so the DIB is decoded with only the rows the record carries.
            dib = DibOf(*this, bytes_, 48, b.scans);
            break;
        default:  // EMR_STRETCHDIBITS
            Need(80);
            b.dest = PointAt(bytes_, 24);
            b.src = PointAt(bytes_, 32);
            b.srcSize = {I32At(bytes_, 40), I32At(bytes_, 44)};
            b.usage = U32At(bytes_, 64);
            b.rop = U32At(bytes_, 68);
            b.destSize = {I32At(bytes_, 72), I32At(bytes_, 76)};
            dib = DibOf(*this, bytes_, 48);
            break;
    }
    // The bounds sit at 8 in every transfer record, so they are read once after the switch.
    b.bounds = RectAt(bytes_, 8);
    b.bitmap = std::move(dib.bitmap);
    b.bottomUp = dib.bottomUp;
    return b;
}

namespace {

EmfRegion RegionAt(const EmfRecord& r, std::span<const std::uint8_t> bytes, std::size_t at,
                   std::uint32_t size) {
    // at and size are checked against the buffer first, then against the 32-byte region header,
    // which holds the rectangle count at 8 and the bounds at 16; the rectangles start at 32.
    if (at > bytes.size() || size > bytes.size() - at) r.Fail("the region lies outside the record");
    if (size < 32) r.Fail("the region header is cut short");
    const std::uint32_t count = U32At(bytes, at + 8);
    // Each rectangle is 16 bytes. Example: a 64-byte region holds at most (64-32)/16 = 2
    // rectangles.
    if (count > (size - 32) / 16) {
        r.Fail(std::to_string(count) + " region rectangles do not fit in the record");
    }
    EmfRegion region;
    region.bounds = RectAt(bytes, at + 16);
    region.rects.reserve(count);
    for (std::size_t i = 0; i < count; ++i) region.rects.push_back(RectAt(bytes, at + 32 + 16 * i));
    return region;
}

}  // namespace

EmfClipRegion EmfRecord::ClipRegion() const {
    Expect({EMR_EXTSELECTCLIPRGN}, "clip region");
    Need(16);
    EmfClipRegion c;
    const std::uint32_t size = U32At(bytes_, 8);
    c.mode = U32At(bytes_, 12);
    // A zero size leaves c.region at its default, so only the mode is returned.
    if (size != 0) c.region = RegionAt(*this, bytes_, 16, size);
    return c;
}

EmfFillRgn EmfRecord::FillRgn() const {
    Expect({EMR_FILLRGN}, "filled region");
    Need(32);
    EmfFillRgn f;
    f.bounds = RectAt(bytes_, 8);
    // The region's size is at 24, the brush index at 28, and the region data follows at 32.
    f.brushIndex = U32At(bytes_, 28);
    f.region = RegionAt(*this, bytes_, 32, U32At(bytes_, 24));
    return f;
}

std::span<const std::uint8_t> EmfRecord::Comment() const {
    Expect({EMR_GDICOMMENT}, "comment");
    Need(12);
    const std::uint32_t size = U32At(bytes_, 8);
    // Size() - 12 cannot go negative, since Need(12) has passed.
    if (size > Size() - 12)
        Fail("the comment's " + std::to_string(size) + " bytes overrun the record");
    return bytes_.subspan(12, size);
}

// bytes_ is the reader's own copy; every EmfRecord span points into it, so the records stay valid
// while the reader's buffer does.
EmfReader::EmfReader(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {
    const std::span<const std::uint8_t> all(bytes_);
    // Only the first type is checked here; the header's length and signature are checked after the
    // walk.
    if (all.size() < 8 || U32At(all, 0) != EMR_HEADER) {
        throw EmfError("not an enhanced metafile (no header record)", 0, 0);
    }
    std::size_t offset = 0;
    bool ended = false;
    while (!ended) {
        const std::size_t index = records_.size();
        // offset never passes the file size, since each record was checked to fit, so this
        // subtraction cannot wrap; fewer than 8 bytes left is no room for another type and size.
        if (all.size() - offset < 8) {
            throw EmfError("the file ends before the EOF record", index, offset);
        }
        const std::uint32_t size = U32At(all, offset + 4);
        // A size of 0 would leave offset where it is and the walk would never end; sizes are also
        // kept 4-byte aligned, so every record starts at a multiple of 4.
        if (size < 8 || size % 4 != 0) {
            throw EmfError(
                "record size " + std::to_string(size) + " is not a multiple of 4 of at least 8",
                index, offset);
        }
        if (size > all.size() - offset) {
            throw EmfError("record size " + std::to_string(size) + " runs past the end of the file",
                           index, offset);
        }
        records_.emplace_back(all.subspan(offset, size), index, offset);
        // The walk stops at the first EMR_EOF; bytes after it are never read.
        ended = records_.back().Type() == EMR_EOF;
        offset += size;
    }
    // Decoded only after the walk, so a header that is cut short is reported through Header's own
    // length checks.
    header_ = records_.front().Header();
    if (header_.signature != kEmfSignature) {
        throw EmfError("the header has no EMF signature", 0, 0);
    }
}

}  // namespace lumetra::gdi
