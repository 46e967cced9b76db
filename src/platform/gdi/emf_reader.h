#pragma once
// Enumerates the records of an enhanced metafile, ours or any program's.
//
// The reader copies the bytes and checks the framing at construction: an
// EMR_HEADER first, with the EMF signature; every record at least 8 bytes,
// a multiple of 4 long and inside the file; an EMR_EOF at the end (what
// follows it is ignored). Each record is then a typed view: the accessor
// that fits the record's type decodes it and checks every length, count and
// offset against the record. Anything that does not fit throws EmfError
// naming the record's index and byte offset; nothing is read outside the
// file and no allocation is larger than the record it comes from describes.
// Records of unknown types are listed like the others (Type, Bytes).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/gdi/emf_records.h"

namespace lumetra::gdi {

class EmfRecord {
  public:
    EmfRecord(std::span<const std::uint8_t> bytes, std::size_t index, std::size_t offset)
        : bytes_(bytes), index_(index), offset_(offset) {}

    std::uint32_t Type() const;
    std::uint32_t Size() const { return static_cast<std::uint32_t>(bytes_.size()); }
    std::size_t Index() const { return index_; }
    std::size_t Offset() const { return offset_; }
    // The whole record, type and size included.
    std::span<const std::uint8_t> Bytes() const { return bytes_; }

    // The one 32-bit parameter of SETMAPMODE, SETBKMODE, SETPOLYFILLMODE,
    // SETROP2, SETSTRETCHBLTMODE, SETTEXTALIGN, SETTEXTCOLOR, SETBKCOLOR,
    // SELECTOBJECT, DELETEOBJECT, SELECTPALETTE, RESTOREDC (a signed level),
    // SETMITERLIMIT (the raw 32 bits: GDI writes a float), SETICMMODE,
    // SELECTCLIPPATH, SETARCDIRECTION, SETMAPPERFLAGS.
    std::uint32_t Value() const;
    // SETWINDOWORGEX, SETVIEWPORTORGEX, SETBRUSHORGEX, MOVETOEX, LINETO.
    Point PointValue() const;
    // SETWINDOWEXTEX, SETVIEWPORTEXTEX.
    gdi::Size SizeValue() const;
    // INTERSECTCLIPRECT, EXCLUDECLIPRECT, and the bounds of FILLPATH,
    // STROKEPATH, STROKEANDFILLPATH.
    Rect RectValue() const;

    EmfHeader Header() const;
    EmfScaleExt ScaleExt() const;
    EmfTransform Transform() const;
    EmfShape ShapeValue() const;
    EmfPoly Poly() const;
    EmfPolyPoly PolyPoly() const;
    EmfPolyDraw PolyDraw() const;
    EmfText Text() const;
    EmfCreatePen CreatePen() const;
    EmfCreateBrush CreateBrush() const;
    EmfCreateFont CreateFont() const;
    EmfCreatePalette CreatePalette() const;
    EmfBlt Blt() const;
    EmfClipRegion ClipRegion() const;
    EmfFillRgn FillRgn() const;
    // GDICOMMENT: the comment's data bytes.
    std::span<const std::uint8_t> Comment() const;

    // Throws EmfError for this record.
    [[noreturn]] void Fail(const std::string& what) const;

  private:
    void Expect(std::initializer_list<std::uint32_t> types, const char* accessor) const;
    void Need(std::size_t size) const;

    std::span<const std::uint8_t> bytes_;
    std::size_t index_;
    std::size_t offset_;
};

class EmfReader {
  public:
    // Throws EmfError when the file is not a framed metafile (see above).
    explicit EmfReader(std::span<const std::uint8_t> bytes);
    EmfReader(const EmfReader&) = delete;
    EmfReader& operator=(const EmfReader&) = delete;
    EmfReader(EmfReader&&) = default;
    EmfReader& operator=(EmfReader&&) = default;

    const EmfHeader& Header() const { return header_; }
    // Every record from the header to the EOF record, both included.
    const std::vector<EmfRecord>& Records() const { return records_; }
    std::span<const std::uint8_t> Bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
    std::vector<EmfRecord> records_;
    EmfHeader header_;
};

}  // namespace lumetra::gdi
