#pragma once
// Replays the records of an enhanced metafile onto any canvas.
//
// Play(canvas) makes the calls the records stand for, in order: the object
// table is rebuilt on the canvas (metafile object indexes mapped to the
// canvas's handles), state records become the matching state calls and
// drawing records drawing calls. The metafile's own mapping records replace
// the canvas's mapping, as recorded; a recorder replayed this way records
// the same records again.
//
// Play(canvas, dest) is PlayEnhMetaFile: the picture frame of the header
// is mapped onto dest (logical coordinates of the canvas). The metafile's
// mapping (map mode, window, viewport, world transform) is folded into the
// canvas's world transform, on top of the world transform the canvas had;
// the canvas's own map mode stays. The canvas is saved before and restored
// after, and a RESTOREDC never goes below the metafile's own SaveDC levels.
//
// Records without a canvas call are skipped (a canvas that gives them a
// meaning gets them through EmfPlayHooks): paths, palettes' realisation,
// ICM, brush origin, mapper flags, pixels, flood fills, ARCTO, ANGLEARC,
// PLGBLT, FRAMERGN/INVERTRGN/PAINTRGN, POLYTEXTOUT and unknown types.
// Bitmap transfers with a source bitmap become StretchDIBits (a MASKBLT's
// mask is ignored; a source rectangle outside the bitmap takes the whole
// bitmap), without one PatBlt. POLYDRAW becomes MoveTo/LineTo/PolyBezierTo;
// FILLRGN one FillRect per rectangle; EXTTEXTOUTA text is read as
// Windows-1252. A malformed record throws EmfError (from the reader's
// accessors); the calls made before it stay made.

#include "platform/gdi/canvas.h"
#include "platform/gdi/emf_reader.h"

namespace lumetra::gdi {

// What a canvas adds to a play of a metafile: an end before the last
// record, and the records the player has no canvas call for (see above),
// for a canvas that gives them a meaning of its own.
class EmfPlayHooks {
  public:
    virtual ~EmfPlayHooks() = default;
    // Asked before each record; false ends the play there.
    virtual bool GoOn() { return true; }
    // A record the player makes no canvas call for, in its place in order.
    virtual void Unplayed(const EmfRecord& /*record*/) {}
};

class EmfPlayer {
  public:
    // The reader must outlive the player.
    explicit EmfPlayer(const EmfReader& emf) : emf_(emf) {}

    void Play(Canvas& canvas) const;
    // As Play(canvas), with the hooks asked before and told of records.
    void Play(Canvas& canvas, EmfPlayHooks& hooks) const;
    void Play(Canvas& canvas, const Rect& dest) const;

    // The header's frame in device pixels of the metafile (right and bottom
    // exclusive): the rectangle Play(canvas, dest) maps onto dest. Falls
    // back to the bounds when the frame is empty.
    Rect FramePixels() const;

  private:
    const EmfReader& emf_;
};

}  // namespace lumetra::gdi
