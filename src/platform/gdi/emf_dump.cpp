/*
 * Turns an enhanced metafile into readable text, one line per record. DumpEmf reads the bytes with
 * EmfReader and calls DumpEmfRecord for each record. DumpEmfRecord writes the record's index,
 * offset, name (or numeric type) and size, then appends whatever Fields decodes for that type.
 * Fields switches on the record type and formats through small helpers for numbers, hex words,
 * points, sizes, rectangles, transforms, point lists, UTF-16 text and bitmaps. An EmfError while
 * decoding one record becomes an "error:" suffix on that record's line. An EmfError while reading
 * the file replaces the whole listing with a single error line.
 */
#include "platform/gdi/emf_dump.h"

#include <charconv>
#include <cstdio>

namespace lumetra::gdi {

namespace {

// std::to_chars without a precision writes the shortest text that reads back to the same double,
// e.g. 0.5 gives "0.5" and 1 gives "1". It writes no terminator, so the string is built from buf
// up to r.ptr.
std::string Num(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Always "0x" and eight lowercase digits, e.g. 255 gives "0x000000ff". That is 10 characters plus
// the terminator, which fits in 16 bytes.
std::string Hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", v);
    return buf;
}

std::string Str(const Point& p) {
    return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
}

std::string Str(const gdi::Size& s) {
    return std::to_string(s.cx) + "x" + std::to_string(s.cy);
}

std::string Str(const Rect& r) {
    return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + "]";
}

// The six entries in eM11 eM12 eM21 eM22 eDx eDy order, space separated inside braces.
std::string Str(const XForm& x) {
    return "{" + Num(x.eM11) + " " + Num(x.eM12) + " " + Num(x.eM21) + " " + Num(x.eM22) + " " +
           Num(x.eDx) + " " + Num(x.eDy) + "}";
}

// The count comes first, then each point, e.g. "2 pts (0,0) (5,5)".
std::string Points(const std::vector<Point>& points) {
    std::string s = std::to_string(points.size()) + " pts";
    for (const Point& p : points) s += " " + Str(p);
    return s;
}

std::string Text16(const std::u16string& text) {
    std::string s = "\"";
    for (char16_t c : text) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            s += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            s += buf;
        }
    }
    return s + "\"";
}

// Gives width, height and bits per pixel, e.g. "bitmap 16x16x24".
std::string BitmapText(const std::optional<gdi::Bitmap>& b) {
    if (!b) return "no bitmap";
    return "bitmap " + std::to_string(b->Width()) + "x" + std::to_string(b->Height()) + "x" +
           std::to_string(b->BitsPerPixel());
}

// Returns an empty string for record types it does not decode, so their line shows only the header
// part. The record accessors may throw EmfError, which DumpEmfRecord catches.
std::string Fields(const EmfRecord& r) {
    switch (r.Type()) {
        case EMR_HEADER: {
            const EmfHeader h = r.Header();
            return "bounds " + Str(h.bounds) + " frame " + Str(h.frame) + " bytes " +
                   std::to_string(h.bytes) + " records " + std::to_string(h.records) + " handles " +
                   std::to_string(h.handles) + " device " + Str(h.device) + " mm " +
                   Str(h.millimeters);
        }
        case EMR_SETMAPMODE:
        case EMR_SETBKMODE:
        case EMR_SETPOLYFILLMODE:
        case EMR_SETROP2:
        case EMR_SETSTRETCHBLTMODE:
        case EMR_SETICMMODE:
        case EMR_SELECTCLIPPATH:
        case EMR_SETARCDIRECTION:
        case EMR_SETMAPPERFLAGS:
            return std::to_string(r.Value());
        // The RestoreDC level is signed, with negative values counting back from the current
        // level, so the word is reinterpreted as int32: 0xFFFFFFFF prints as -1.
        case EMR_RESTOREDC:
            return std::to_string(static_cast<std::int32_t>(r.Value()));
        // These values are shown in hex so their bits stay readable. The miter limit is shown as
        // its raw word because it may hold float bits or an integer (the player tries both).
        case EMR_SETTEXTALIGN:
        case EMR_SETTEXTCOLOR:
        case EMR_SETBKCOLOR:
        case EMR_SELECTOBJECT:
        case EMR_DELETEOBJECT:
        case EMR_SELECTPALETTE:
        case EMR_SETMITERLIMIT:
            return Hex(r.Value());
        case EMR_SETWINDOWORGEX:
        case EMR_SETVIEWPORTORGEX:
        case EMR_SETBRUSHORGEX:
        case EMR_MOVETOEX:
        case EMR_LINETO:
            return Str(r.PointValue());
        case EMR_SETWINDOWEXTEX:
        case EMR_SETVIEWPORTEXTEX:
            return Str(r.SizeValue());
        case EMR_INTERSECTCLIPRECT:
        case EMR_EXCLUDECLIPRECT:
        case EMR_FILLPATH:
        case EMR_STROKEPATH:
        case EMR_STROKEANDFILLPATH:
            return Str(r.RectValue());
        // Printed as the two ratios, e.g. "1/2 3/4".
        case EMR_SCALEVIEWPORTEXTEX:
        case EMR_SCALEWINDOWEXTEX: {
            const EmfScaleExt s = r.ScaleExt();
            return std::to_string(s.xNum) + "/" + std::to_string(s.xDenom) + " " +
                   std::to_string(s.yNum) + "/" + std::to_string(s.yDenom);
        }
        case EMR_SETWORLDTRANSFORM:
        case EMR_MODIFYWORLDTRANSFORM: {
            const EmfTransform t = r.Transform();
            // Only the modify record carries a meaningful mode.
            return Str(t.xform) + (r.Type() == EMR_MODIFYWORLDTRANSFORM
                                       ? " mode " + std::to_string(t.mode)
                                       : std::string());
        }
        case EMR_RECTANGLE:
        case EMR_ELLIPSE:
        case EMR_ROUNDRECT:
        case EMR_ARC:
        case EMR_ARCTO:
        case EMR_CHORD:
        case EMR_PIE: {
            const EmfShape s = r.ShapeValue();
            std::string out = Str(s.box);
            // RoundRect adds its corner size. Arc, ArcTo, Chord and Pie add their start and end
            // points; Rectangle and Ellipse have neither.
            if (r.Type() == EMR_ROUNDRECT) out += " corner " + Str(s.corner);
            if (r.Type() != EMR_RECTANGLE && r.Type() != EMR_ELLIPSE && r.Type() != EMR_ROUNDRECT) {
                out += " " + Str(s.start) + " " + Str(s.end);
            }
            return out;
        }
        case EMR_POLYGON:
        case EMR_POLYLINE:
        case EMR_POLYBEZIER:
        case EMR_POLYLINETO:
        case EMR_POLYBEZIERTO:
        case EMR_POLYGON16:
        case EMR_POLYLINE16:
        case EMR_POLYBEZIER16:
        case EMR_POLYLINETO16:
        case EMR_POLYBEZIERTO16: {
            const EmfPoly p = r.Poly();
            return "bounds " + Str(p.bounds) + " " + Points(p.points);
        }
        case EMR_POLYPOLYGON:
        case EMR_POLYPOLYLINE:
        case EMR_POLYPOLYGON16:
        case EMR_POLYPOLYLINE16: {
            const EmfPolyPoly p = r.PolyPoly();
            std::string counts;
            // Joins the counts with '+', e.g. {3, 4} gives "3+4". The empty check keeps a '+' off
            // the front.
            for (std::uint32_t c : p.counts)
                counts += (counts.empty() ? "" : "+") + std::to_string(c);
            return "bounds " + Str(p.bounds) + " counts " + counts + " " + Points(p.points);
        }
        case EMR_POLYDRAW:
        case EMR_POLYDRAW16: {
            const EmfPolyDraw p = r.PolyDraw();
            std::string types;
            // Each point type byte is printed in decimal, in point order.
            for (std::uint8_t t : p.types) types += " " + std::to_string(t);
            return Points(p.points) + " types" + types;
        }
        case EMR_EXTTEXTOUTW:
        case EMR_EXTTEXTOUTA: {
            const EmfText t = r.Text();
            std::string out = "at " + Str(t.reference) + " options " + Hex(t.options);
            if (t.rect) out += " rect " + Str(*t.rect);
            out += " ";
            if (r.Type() == EMR_EXTTEXTOUTW) {
                out += Text16(t.text);
            } else {
                std::u16string wide;
                for (char c : t.ansi) wide.push_back(static_cast<unsigned char>(c));
                out += Text16(wide);
            }
            // Advances are listed only when the record carries them.
            if (!t.dx.empty()) {
                out += " dx";
                for (std::int32_t d : t.dx) out += " " + std::to_string(d);
            }
            return out;
        }
        case EMR_CREATEPEN:
        case EMR_EXTCREATEPEN: {
            const EmfCreatePen p = r.CreatePen();
            return "#" + std::to_string(p.index) + " style " + Hex(p.pen.style) + " width " +
                   std::to_string(p.pen.width) + " colour " + Hex(p.pen.color);
        }
        case EMR_CREATEBRUSHINDIRECT:
        case EMR_CREATEMONOBRUSH:
        case EMR_CREATEDIBPATTERNBRUSHPT: {
            const EmfCreateBrush b = r.CreateBrush();
            // The pattern bitmap is described only when the brush has one.
            return "#" + std::to_string(b.index) + " style " + std::to_string(b.brush.style) +
                   " colour " + Hex(b.brush.color) + " hatch " + std::to_string(b.brush.hatch) +
                   (b.brush.pattern ? " " + BitmapText(*b.brush.pattern) : std::string());
        }
        case EMR_EXTCREATEFONTINDIRECTW: {
            const EmfCreateFont f = r.CreateFont();
            return "#" + std::to_string(f.index) + " " + Text16(f.font.faceName) + " height " +
                   std::to_string(f.font.height) + " weight " + std::to_string(f.font.weight) +
                   " italic " + std::to_string(f.font.italic) + " underline " +
                   std::to_string(f.font.underline) + " charset " + std::to_string(f.font.charSet) +
                   " escapement " + std::to_string(f.font.escapement);
        }
        case EMR_CREATEPALETTE: {
            const EmfCreatePalette p = r.CreatePalette();
            return "#" + std::to_string(p.index) + " " + std::to_string(p.palette.entries.size()) +
                   " entries";
        }
        case EMR_BITBLT:
        case EMR_STRETCHBLT:
        case EMR_MASKBLT:
        case EMR_SETDIBITSTODEVICE:
        case EMR_STRETCHDIBITS: {
            const EmfBlt b = r.Blt();
            return "dest " + Str(b.dest) + " " + Str(b.destSize) + " src " + Str(b.src) + " " +
                   Str(b.srcSize) + " rop " + Hex(b.rop) + " " + BitmapText(b.bitmap);
        }
        case EMR_EXTSELECTCLIPRGN: {
            const EmfClipRegion c = r.ClipRegion();
            std::string out = "mode " + std::to_string(c.mode);
            // A record without a region selects the default clip, so nothing else is listed.
            if (!c.region) return out + " default";
            for (const Rect& rect : c.region->rects) out += " " + Str(rect);
            return out;
        }
        case EMR_FILLRGN: {
            const EmfFillRgn f = r.FillRgn();
            std::string out = "brush " + Hex(f.brushIndex);
            for (const Rect& rect : f.region.rects) out += " " + Str(rect);
            return out;
        }
        case EMR_GDICOMMENT:
            // The comment's bytes are not decoded, only counted.
            return std::to_string(r.Comment().size()) + " bytes";
        default:
            return std::string();
    }
}

}  // namespace

// The line starts "#index @offset name (size)". Types without a known name show as "type N".
std::string DumpEmfRecord(const EmfRecord& r) {
    std::string name(EmfRecordName(r.Type()));
    if (name.empty()) name = "type " + std::to_string(r.Type());
    std::string line = "#" + std::to_string(r.Index()) + " @" + std::to_string(r.Offset()) + " " +
                       name + " (" + std::to_string(r.Size()) + ")";
    // Only Fields is guarded, so a failing record still shows its index, offset, name and size
    // before the error text.
    try {
        const std::string fields = Fields(r);
        if (!fields.empty()) line += " " + fields;
    } catch (const EmfError& e) {
        line += " error: " + std::string(e.what());
    }
    return line;
}

// Any EmfError from the reader or while walking the records discards the lines built so far and
// returns one "error:" line.
std::string DumpEmf(std::span<const std::uint8_t> bytes) {
    try {
        const EmfReader reader(bytes);
        std::string out;
        for (const EmfRecord& r : reader.Records()) out += DumpEmfRecord(r) + "\n";
        return out;
    } catch (const EmfError& e) {
        return std::string("error: ") + e.what() + "\n";
    }
}

}  // namespace lumetra::gdi
