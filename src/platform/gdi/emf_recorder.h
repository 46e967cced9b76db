#pragma once
// A canvas that records what is drawn on it as an enhanced metafile in the
// [MS-EMF] binary layout (little-endian records).
//
// The reference device is a 96 PPI screen of 1920 x 1440 pixels (508 x 381
// mm). Coordinates are recorded as given (logical); bounds, which the format
// keeps in device pixels, come from the canvas's mapping. Every call becomes
// the records GDI writes for it: object creation on Create*, SELECTOBJECT
// (stock objects with the high bit), DELETEOBJECT, one record per state
// change, and one drawing record per drawing call (point lists in their
// 16-bit forms when every coordinate fits). FillRect is a brush selection,
// a PATCOPY BITBLT and the selection back.
//
// Approximations where GDI would measure: a text record's bounds span the
// sum of its dx array (without one, half the font height per character) by
// the font height, placed by the text alignment; a shape's bounds are those
// of its box without the pen. Readers ignore these bounds. A text recorded
// without a dx array has no spacing array (offDx 0).
//
// Call Finish() once, at the end: it writes EMR_EOF, fixes up the header
// (bounds, frame, sizes, counts) and hands over the bytes. Nothing is
// written by the destructor; calls after Finish throw std::logic_error.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/gdi/canvas.h"

namespace lumetra::gdi {

class EmfRecorder final : public Canvas {
  public:
    static constexpr int kPixelsPerInch = 96;
    static constexpr Size kDevicePixels{1920, 1440};
    static constexpr Size kDeviceMillimeters{508, 381};

    // frame: the picture's rectangle in device pixels (right and bottom
    // exclusive), stored in .01 mm; without it the frame is the bounds of
    // what was drawn, as GDI does.
    explicit EmfRecorder(std::optional<Rect> frame = std::nullopt);
    ~EmfRecorder() override;

    std::vector<std::uint8_t> Finish();
    bool Finished() const { return finished_; }
    // Records so far, the header included.
    std::uint32_t RecordCount() const { return records_; }

  protected:
    void DoTextOut(const TextRun& run) override;
    void DoPatBlt(Point origin, gdi::Size size, std::uint32_t rop) override;
    void DoShape(const Shape& shape) override;
    void DoLineTo(Point to) override;
    void DoPoly(PolyKind kind, std::span<const Point> points,
                std::span<const std::uint32_t> counts) override;
    void DoStretchDIBits(const DibBlt& blt) override;

    void OnObjectCreated(GdiHandle h, const GdiObject& object) override;
    void OnObjectDeleted(GdiHandle h) override;
    void OnObjectSelected(GdiHandle h) override;
    void OnStateChanged(const StateChange& change) override;
    void OnComment(std::span<const std::uint8_t> data) override;

  private:
    class Record;

    void CheckOpen() const;
    void WriteHeader();
    void WriteEof();
    void WriteCreatePen(std::uint32_t index, const LogPen& pen);
    void WriteExtCreatePen(std::uint32_t index, const LogPen& pen);
    void WriteCreateBrushIndirect(std::uint32_t index, const LogBrush& brush);
    void WritePatternBrush(std::uint32_t index, const LogBrush& brush);
    void WriteCreateFont(std::uint32_t index, const LogFont& font);
    void WriteCreatePalette(std::uint32_t index, const LogPalette& palette);
    void WriteHandleRecord(std::uint32_t type, std::uint32_t index);
    void WriteValue(std::uint32_t type, std::uint32_t value);
    void WritePair(std::uint32_t type, std::int32_t a, std::int32_t b);
    void WriteRectRecord(std::uint32_t type, const Rect& r);
    void WriteClipRegion(std::span<const Rect> rects, std::uint32_t mode);

    // Device bounds (inclusive) of logical points; empty: (0, 0, -1, -1).
    Rect DeviceBounds(std::span<const PointF> logical) const;
    // Device bounds (inclusive) of a logical box whose right and bottom
    // edges are exclusive.
    Rect BoxBounds(double left, double top, double right, double bottom) const;
    void AddBounds(const Rect& inclusive);

    std::vector<std::uint8_t> bytes_;
    std::uint32_t records_ = 0;
    std::uint32_t maxIndex_ = 0;
    std::optional<Rect> frame_;
    std::optional<Rect> bounds_;
    bool finished_ = false;
};

}  // namespace lumetra::gdi
