#pragma once
// Turns one page recorded as an enhanced metafile into items of an engine.
//
// The engine makes one processor per call of ProcessMetafile and runs it
// over the page's bytes. The processor walks the records in order, keeps its
// own copy of the graphics state they build up (mapping, objects, colours,
// alignment, saved states), and queues an item for each drawing record in
// the engine's current lists (QueueItem; pictures through ReserveImage and
// SetImage), as far as the engine's TextEnabled, ImagesEnabled and
// ShapesEnabled allow. It never draws anything.
//
// Mapping: record coordinates go through the world transform, then the
// window/viewport scales of MM_ISOTROPIC and MM_ANISOTROPIC (other map modes
// keep only the origins), then PPI / InputXRes (InputYRes); the origin
// offset given to Process is added last.
//
// Choices where GDI's own meaning wins over a simpler reading:
// - RESTOREDC counts levels as GDI does (positive: the n-th save from 1;
//   negative: back from the last) and drops the states saved after it.
// - Stock pens and brushes replace the whole pen or brush.
// - A font's point size is the rounded (not floored) inverse of its LOGFONT
//   height, so the sizes a page was recorded with come back unchanged.
// - Record bounds are inclusive: fills and pictures taken from them cover
//   their last row and column.
// - POLYLINE, POLYLINETO and POLYDRAW are handled like their 16-bit forms;
//   an arc has no brush.
//
// Records are untrusted input. A record that cannot be decoded (truncated,
// counts or offsets outside it) is skipped and the walk goes on with the
// next one; an object index outside 1..65535 is ignored; a division by a
// zero extent or denominator leaves the mapping unchanged. Only bytes that
// are not a framed metafile at all make Process throw.

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/item_queue.h"
#include "engine/items.h"
#include "engine/types.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/geometry.h"
#include "platform/gdi/log_font.h"

namespace lumetra::gdi {
class EmfRecord;
}

namespace lumetra::engine {

// A font of the metafile: the toolkit font and its escapement.
struct TgtFont {
    TFont Font;
    int Escapement = 0;  // tenths of a degree
    // The font as the metafile drew with it, its height in the metafile's
    // device pixels.
    gdi::LogFont Drawn;
};

struct TgtPalette {
    std::vector<gdi::PaletteEntry> Entries;
};

// One entry of the metafile's object table.
struct TgtGDIOBJ {
    enum class Kind : std::uint8_t { Pen, Brush, Font, Palette, Empty };
    Kind ObjKind = Kind::Empty;
    TPen Pen;
    TBrush Brush;
    TgtFont Font;
    TgtPalette Palette;
};

// What SAVEDC keeps (text colour, background colour, alignment and clipping
// are not part of it).
struct TgtMetaState {
    TgtFont Font;
    TBrush Brush;
    TPen Pen;
    int BkMode = gdi::OPAQUE;
    int MapMode = 0;
    gdi::XForm World;
    gdi::Point WindowOrg;
    gdi::Size WindowExt{1, 1};
    gdi::Point ViewportOrg;
    gdi::Size ViewportExt{1, 1};
};

// Vertical metrics used to place text, in points (integer arithmetic: the
// ascent and descent are 0 for fonts smaller than an inch), and the
// TrueType bar positions.
struct TgtFontInfo {
    int Ascent = 0;
    int Descent = 0;  // zero or negative
    int CapHeight = 0;
    int StrikeoutSize = 0;
    int StrikeoutPosition = 0;
    int UnderscoreSize = 0;
    int UnderscorePosition = 0;
};

// The font info of a font at ppi pixels per inch.
TgtFontInfo GetFontInfo(const TFont& font, int ppi);

// The charset a LOGFONT charset becomes: DEFAULT_CHARSET is replaced by the
// charset of the ANSI code page, which is UTF-8 on this system (no charset
// of its own: 0).
int MapFontCharset(std::uint8_t charset, int ansiCodePage = 65001);

class TgtMetafileProcessor {
  public:
    explicit TgtMetafileProcessor(TgtItemQueue& engine);

    // Set by the engine's ProcessMetafile: text drawn at the current
    // position then follows the accumulated text advance.
    void SetEngineCall(bool engineCall) { engineCall_ = engineCall; }

    // Queues the items of the metafile; (x, y) is added to every position
    // (pixels). Throws gdi::EmfError when the bytes are not a framed
    // metafile; a bad record inside one is skipped.
    void Process(std::span<const std::uint8_t> emf, double x, double y);

    // Whether a face is a symbol font (its text is taken as 8-bit
    // characters). By default: an installed variant of the face has
    // SYMBOL_CHARSET. Tests replace it where no symbol font is installed.
    using SymbolFaceCheck = std::function<bool(std::u16string_view face)>;
    void SetSymbolFaceCheck(SymbolFaceCheck check) { symbolFaceCheck_ = std::move(check); }

    // The leading letters and digits of the last GDICOMMENT.
    const std::string& LastComment() const { return comment_; }

    // Text between GDICOMMENTs of these two texts becomes artifact text
    // (TgtTextItem::Artifact); a metafile ends any such stretch.
    static constexpr std::string_view kArtifactBegin = "LumetraArtifactBegin";
    static constexpr std::string_view kArtifactEnd = "LumetraArtifactEnd";

  private:
    struct Mapping {
        int MapMode = 0;
        gdi::Point WindowOrg;
        gdi::Size WindowExt{1, 1};
        gdi::Point ViewportOrg;
        gdi::Size ViewportExt{1, 1};
        double ScaleX = 1;
        double ScaleY = 1;
        gdi::XForm World;
    };

    void Handle(const gdi::EmfRecord& record);
    void HandleState(const gdi::EmfRecord& record);
    void HandleObject(const gdi::EmfRecord& record);
    void HandleDrawing(const gdi::EmfRecord& record);

    bool Scaled() const;
    void RecomputeScales();
    TgtPoint Map(double x, double y) const;
    TgtPoint MapOffset(double x, double y) const;  // mapped, plus the origin
    double ScaleLength(double v) const;
    double ResX() const;
    double ResY() const;

    void SetAlignment(std::uint32_t value);
    void SelectStock(std::uint32_t index);
    void SelectFont(const TgtFont& font);
    void Restore(std::int32_t level);
    bool ValidIndex(std::uint32_t index) const;
    TgtGDIOBJ& Entry(std::uint32_t index);  // grows the table; index valid

    void TextOut(const gdi::EmfRecord& record);
    void FillRectangle(const gdi::EmfRecord& record);
    void Image(const gdi::EmfRecord& record);
    void ClipRegion(const gdi::EmfRecord& record);
    void QueueShape(TgtShapeKind kind, std::vector<TgtPoint> points, bool filled);

    TgtItemQueue& engine_;
    bool engineCall_ = false;
    bool textEnabled_;
    bool imagesEnabled_;
    bool shapesEnabled_;
    int ppi_;
    // The metafile's device resolution (from its header) and the engine
    // pixels per device pixel.
    double metaPpiX_ = 96, metaPpiY_ = 96;
    double deviceX_ = 1, deviceY_ = 1;
    double originX_ = 0;
    double originY_ = 0;
    int width_ = 0;
    int height_ = 0;

    Mapping map_;
    TgtFont font_;
    TBrush brush_;
    TPen pen_;
    TgtPalette palette_;
    TColor textColor_ = 0;
    TColor bkColor_ = 0xFFFFFF;
    int bkMode_ = gdi::OPAQUE;
    int polyFillMode_ = gdi::ALTERNATE;
    int rop2_ = gdi::R2_COPYPEN;
    int stretchMode_ = 0;
    int icmMode_ = 0;
    float miterLimit_ = 10.0f;

    enum class VAlign : std::uint8_t { Top, Baseline, Bottom };
    enum class HAlign : std::uint8_t { Left, Centre, Right };
    VAlign vAlign_ = VAlign::Top;
    HAlign hAlign_ = HAlign::Left;
    bool updateCp_ = false;

    gdi::Point currentPos_;
    double textAdvance_ = 0;
    bool eightBitText_ = true;
    std::map<std::u16string, bool> symbolFaces_;
    SymbolFaceCheck symbolFaceCheck_;

    TgtRect clipRect_;
    bool clipActive_ = false;

    std::vector<TgtGDIOBJ> objects_;
    std::vector<TgtMetaState> states_;
    std::string comment_;
    bool artifact_ = false;
};

}  // namespace lumetra::engine
