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
// Records without a canvas call are skipped: paths, palettes' realisation,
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

// The ExtTextOutW call an EXTTEXTOUTW or EXTTEXTOUTA record stands for,
// made on `canvas` (A's bytes read as Windows-1252; the advances passed only
// when the record has one per character).
void PlayTextRecord(Canvas& canvas, const EmfRecord& record);

class EmfPlayer {
  public:
    // The reader must outlive the player.
    explicit EmfPlayer(const EmfReader& emf) : emf_(emf) {}

    void Play(Canvas& canvas) const;
    void Play(Canvas& canvas, const Rect& dest) const;

    // The header's frame in device pixels of the metafile (right and bottom
    // exclusive): the rectangle Play(canvas, dest) maps onto dest. Falls
    // back to the bounds when the frame is empty.
    Rect FramePixels() const;

  private:
    const EmfReader& emf_;
};

}  // namespace lumetra::gdi
