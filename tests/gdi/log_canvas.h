/*
 * Records drawing calls for tests instead of rasterising them. Canvas does the state keeping and
 * coordinate mapping, then calls the protected Do* hooks overridden here. Each hook appends one
 * human-readable line to the public log, so a test can compare the vector against expected
 * strings. Where the device position matters, a line also gives the mapped point or rectangle
 * after "dev", read from the canvas state current at the call.
 */
#pragma once
// A canvas for tests that writes each primitive it receives as one line:
// the call, its logical arguments and where they land on the device.

#include <cmath>
#include <string>
#include <vector>

#include "platform/gdi/canvas.h"

namespace lumetra::gdi::testing {

class LogCanvas final : public Canvas {
  public:
    // One entry per primitive, in call order; tests read and clear it directly.
    std::vector<std::string> log;

  protected:
    void DoTextOut(const TextRun& run) override {
        // Each UTF-16 unit is narrowed to a single char, so the quoted text reads as written only
        // for ASCII runs.
        std::string s = "text " + P(run.reference) + " \"";
        for (char16_t c : run.text) s += static_cast<char>(c);
        s += "\" dx";
        // The dx list is written whether or not the run carries one; an empty array leaves "dx"
        // with nothing after it.
        for (int d : run.dx) s += " " + std::to_string(d);
        log.push_back(s + " dev " + Dev(run.reference));
    }
    void DoPatBlt(Point origin, gdi::Size size, std::uint32_t rop) override {
        // The colour comes from the brush selected when PatBlt runs, not from a value passed in.
        log.push_back("patblt " + P(origin) + " " + std::to_string(size.cx) + "x" +
                      std::to_string(size.cy) + " brush " + std::to_string(State().brush.color) +
                      " rop " + std::to_string(rop));
    }
    void DoShape(const Shape& shape) override {
        // Indexed by the numeric value of shape.kind, so this order has to follow the declaration
        // order of that enumeration.
        static const char* const kNames[] = {"rectangle", "ellipse", "roundrect",
                                             "arc",       "chord",   "pie"};
        // The box is mapped as a whole rectangle through the canvas's current transform, so a
        // flipped mapping shows up here.
        const Rect d = LogicalRectToDevice(shape.box);
        log.push_back(std::string(kNames[static_cast<int>(shape.kind)]) + " " + R(shape.box) +
                      " dev " + R(d));
    }
    void DoLineTo(Point to) override {
        log.push_back("line " + P(State().currentPosition) + "-" + P(to) + " dev " + Dev(to));
    }
    void DoPoly(PolyKind kind, std::span<const Point> points,
                std::span<const std::uint32_t> counts) override {
        // The kind is logged as its integer value; points stay logical, and no device form is
        // written for polygons.
        std::string s = "poly" + std::to_string(static_cast<int>(kind));
        for (const Point& p : points) s += " " + P(p);
        s += " counts";
        for (std::uint32_t c : counts) s += " " + std::to_string(c);
        log.push_back(s);
    }
    void DoStretchDIBits(const DibBlt& b) override {
        // Only the sizes of the source bitmap are logged, not its pixels, so two different images
        // of the same size give the same line.
        log.push_back("dib " + P(b.dest) + " " + std::to_string(b.destSize.cx) + "x" +
                      std::to_string(b.destSize.cy) + " src " + P(b.src) + " " +
                      std::to_string(b.srcSize.cx) + "x" + std::to_string(b.srcSize.cy) + " of " +
                      std::to_string(b.bitmap->Width()) + "x" + std::to_string(b.bitmap->Height()));
    }

  private:
    static std::string P(const Point& p) {
        return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    }
    static std::string R(const Rect& r) {
        return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
               std::to_string(r.right) + "," + std::to_string(r.bottom) + "]";
    }
    // Maps through the current logical-to-device transform and rounds each coordinate to the
    // nearest integer; for example 2.5 becomes 3 and -2.5 becomes -3.
    std::string Dev(const Point& p) const {
        const PointF d = LogicalToDevice(p.x, p.y);
        return "(" + std::to_string(std::lround(d.x)) + "," + std::to_string(std::lround(d.y)) +
               ")";
    }
};

}  // namespace lumetra::gdi::testing
