#pragma once
// Enhanced metafile records ([MS-EMF] 2.1.1 record types, 2.3 records): the
// type numbers and the decoded forms EmfRecord hands out. All coordinates
// are as stored in the record; rectangles stored inclusive-inclusive in the
// format (bounds, frame) are kept as stored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/geometry.h"
#include "platform/gdi/log_font.h"

namespace lumetra::gdi {

inline constexpr std::uint32_t EMR_HEADER = 1, EMR_POLYBEZIER = 2, EMR_POLYGON = 3,
                               EMR_POLYLINE = 4, EMR_POLYBEZIERTO = 5, EMR_POLYLINETO = 6,
                               EMR_POLYPOLYLINE = 7, EMR_POLYPOLYGON = 8, EMR_SETWINDOWEXTEX = 9,
                               EMR_SETWINDOWORGEX = 10, EMR_SETVIEWPORTEXTEX = 11,
                               EMR_SETVIEWPORTORGEX = 12, EMR_SETBRUSHORGEX = 13, EMR_EOF = 14,
                               EMR_SETPIXELV = 15, EMR_SETMAPPERFLAGS = 16, EMR_SETMAPMODE = 17,
                               EMR_SETBKMODE = 18, EMR_SETPOLYFILLMODE = 19, EMR_SETROP2 = 20,
                               EMR_SETSTRETCHBLTMODE = 21, EMR_SETTEXTALIGN = 22,
                               EMR_SETCOLORADJUSTMENT = 23, EMR_SETTEXTCOLOR = 24,
                               EMR_SETBKCOLOR = 25, EMR_OFFSETCLIPRGN = 26, EMR_MOVETOEX = 27,
                               EMR_SETMETARGN = 28, EMR_EXCLUDECLIPRECT = 29,
                               EMR_INTERSECTCLIPRECT = 30, EMR_SCALEVIEWPORTEXTEX = 31,
                               EMR_SCALEWINDOWEXTEX = 32, EMR_SAVEDC = 33, EMR_RESTOREDC = 34,
                               EMR_SETWORLDTRANSFORM = 35, EMR_MODIFYWORLDTRANSFORM = 36,
                               EMR_SELECTOBJECT = 37, EMR_CREATEPEN = 38,
                               EMR_CREATEBRUSHINDIRECT = 39, EMR_DELETEOBJECT = 40,
                               EMR_ANGLEARC = 41, EMR_ELLIPSE = 42, EMR_RECTANGLE = 43,
                               EMR_ROUNDRECT = 44, EMR_ARC = 45, EMR_CHORD = 46, EMR_PIE = 47,
                               EMR_SELECTPALETTE = 48, EMR_CREATEPALETTE = 49,
                               EMR_SETPALETTEENTRIES = 50, EMR_RESIZEPALETTE = 51,
                               EMR_REALIZEPALETTE = 52, EMR_EXTFLOODFILL = 53, EMR_LINETO = 54,
                               EMR_ARCTO = 55, EMR_POLYDRAW = 56, EMR_SETARCDIRECTION = 57,
                               EMR_SETMITERLIMIT = 58, EMR_BEGINPATH = 59, EMR_ENDPATH = 60,
                               EMR_CLOSEFIGURE = 61, EMR_FILLPATH = 62, EMR_STROKEANDFILLPATH = 63,
                               EMR_STROKEPATH = 64, EMR_FLATTENPATH = 65, EMR_WIDENPATH = 66,
                               EMR_SELECTCLIPPATH = 67, EMR_ABORTPATH = 68, EMR_GDICOMMENT = 70,
                               EMR_FILLRGN = 71, EMR_FRAMERGN = 72, EMR_INVERTRGN = 73,
                               EMR_PAINTRGN = 74, EMR_EXTSELECTCLIPRGN = 75, EMR_BITBLT = 76,
                               EMR_STRETCHBLT = 77, EMR_MASKBLT = 78, EMR_PLGBLT = 79,
                               EMR_SETDIBITSTODEVICE = 80, EMR_STRETCHDIBITS = 81,
                               EMR_EXTCREATEFONTINDIRECTW = 82, EMR_EXTTEXTOUTA = 83,
                               EMR_EXTTEXTOUTW = 84, EMR_POLYBEZIER16 = 85, EMR_POLYGON16 = 86,
                               EMR_POLYLINE16 = 87, EMR_POLYBEZIERTO16 = 88, EMR_POLYLINETO16 = 89,
                               EMR_POLYPOLYLINE16 = 90, EMR_POLYPOLYGON16 = 91, EMR_POLYDRAW16 = 92,
                               EMR_CREATEMONOBRUSH = 93, EMR_CREATEDIBPATTERNBRUSHPT = 94,
                               EMR_EXTCREATEPEN = 95, EMR_POLYTEXTOUTA = 96, EMR_POLYTEXTOUTW = 97,
                               EMR_SETICMMODE = 98;

inline constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
inline constexpr std::uint32_t kEmfVersion = 0x10000;

// Point types of POLYDRAW.
inline constexpr std::uint8_t PT_CLOSEFIGURE = 1, PT_LINETO = 2, PT_BEZIERTO = 4, PT_MOVETO = 6;
// GDI graphics modes, as EXTTEXTOUT records carry them.
inline constexpr std::uint32_t GM_COMPATIBLE = 1, GM_ADVANCED = 2;
// Colour table usage of bitmap records.
inline constexpr std::uint32_t DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1;

// "EMR_POLYGON16" for a known type, "" otherwise.
std::string_view EmfRecordName(std::uint32_t type);

// A malformed metafile: the record's position in the file and in the
// record sequence, and what is wrong. Errors of the file as a whole (too
// short, no header) have record index 0 and offset 0.
class EmfError : public Error {
  public:
    EmfError(const std::string& what, std::size_t recordIndex, std::size_t byteOffset);
    std::size_t RecordIndex() const { return recordIndex_; }
    std::size_t ByteOffset() const { return byteOffset_; }

  private:
    std::size_t recordIndex_;
    std::size_t byteOffset_;
};

// EMR_HEADER. Fields of the 100- and 108-byte extensions are 0 when the
// header is shorter.
struct EmfHeader {
    std::uint32_t headerSize = 0;
    Rect bounds;  // device pixels, inclusive
    Rect frame;   // .01 mm, inclusive
    std::uint32_t signature = kEmfSignature;
    std::uint32_t version = kEmfVersion;
    std::uint32_t bytes = 0;
    std::uint32_t records = 0;
    std::uint16_t handles = 0;
    std::u16string description;
    std::uint32_t palEntries = 0;
    Size device;       // pixels
    Size millimeters;  // the device in mm
    std::uint32_t pixelFormatSize = 0;
    std::uint32_t pixelFormatOffset = 0;
    std::uint32_t openGL = 0;
    Size micrometers;
};

// EMR_EXTTEXTOUTW and EMR_EXTTEXTOUTA.
struct EmfText {
    Rect bounds;
    std::uint32_t graphicsMode = GM_COMPATIBLE;
    float exScale = 0, eyScale = 0;
    Point reference;
    std::uint32_t options = 0;
    std::optional<Rect> rect;      // absent with ETO_NO_RECT
    std::u16string text;           // EXTTEXTOUTW: the code units
    std::string ansi;              // EXTTEXTOUTA: the bytes
    std::vector<std::int32_t> dx;  // empty, or one (ETO_PDY: two) per character
};

// POLYGON, POLYLINE, POLYBEZIER, POLYLINETO, POLYBEZIERTO and their 16-bit forms.
struct EmfPoly {
    Rect bounds;
    std::vector<Point> points;
};

// POLYPOLYGON, POLYPOLYLINE and their 16-bit forms.
struct EmfPolyPoly {
    Rect bounds;
    std::vector<std::uint32_t> counts;
    std::vector<Point> points;
};

// POLYDRAW and POLYDRAW16.
struct EmfPolyDraw {
    Rect bounds;
    std::vector<Point> points;
    std::vector<std::uint8_t> types;
};

// RECTANGLE, ELLIPSE, ROUNDRECT, ARC, ARCTO, CHORD, PIE.
struct EmfShape {
    Rect box;
    Size corner;
    Point start, end;
};

// SETWORLDTRANSFORM (mode 0) and MODIFYWORLDTRANSFORM.
struct EmfTransform {
    XForm xform;
    std::uint32_t mode = 0;
};

// SCALEVIEWPORTEXTEX and SCALEWINDOWEXTEX.
struct EmfScaleExt {
    std::int32_t xNum = 1, xDenom = 1, yNum = 1, yDenom = 1;
};

// CREATEPEN and EXTCREATEPEN.
struct EmfCreatePen {
    std::uint32_t index = 0;
    LogPen pen;
    bool extended = false;
    std::uint32_t brushStyle = BS_SOLID;  // EXTCREATEPEN only
    std::uint32_t brushHatch = 0;
};

// CREATEBRUSHINDIRECT, CREATEMONOBRUSH, CREATEDIBPATTERNBRUSHPT.
struct EmfCreateBrush {
    std::uint32_t index = 0;
    LogBrush brush;
    std::uint32_t usage = DIB_RGB_COLORS;
};

struct EmfCreateFont {
    std::uint32_t index = 0;
    LogFont font;
};

struct EmfCreatePalette {
    std::uint32_t index = 0;
    LogPalette palette;
};

// BITBLT, STRETCHBLT, MASKBLT, SETDIBITSTODEVICE, STRETCHDIBITS. Sizes the
// record does not carry are filled in the GDI way: BITBLT and MASKBLT take
// the source size from the destination, SETDIBITSTODEVICE the destination
// size from the source.
struct EmfBlt {
    Rect bounds;
    Point dest;
    Size destSize;
    Point src;  // as stored (bottom-up DIBs count rows from the bottom)
    Size srcSize;
    std::uint32_t rop = SRCCOPY;
    XForm srcXForm;
    ColorRef srcBkColor = 0;
    std::uint32_t usage = DIB_RGB_COLORS;
    std::optional<Bitmap> bitmap;            // none: a pattern or colour fill
    bool bottomUp = true;                    // the record's DIB stored its rows bottom-up
    std::uint32_t startScan = 0, scans = 0;  // SETDIBITSTODEVICE
};

// RGNDATA: bounds and rectangles, as stored.
struct EmfRegion {
    Rect bounds;
    std::vector<Rect> rects;
};

// EXTSELECTCLIPRGN: no region = the default clipping (with RGN_COPY).
struct EmfClipRegion {
    std::uint32_t mode = RGN_COPY;
    std::optional<EmfRegion> region;
};

// FILLRGN.
struct EmfFillRgn {
    Rect bounds;
    std::uint32_t brushIndex = 0;
    EmfRegion region;
};

}  // namespace lumetra::gdi
