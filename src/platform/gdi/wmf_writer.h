#pragma once
// Converts an enhanced metafile into a Windows metafile (the 16-bit form
// older readers take, as in a BIFF picture): the METAHEADER and records
// without a placeable header, in the anisotropic mapping mode with the
// screen as reference device, so one logical unit is one pixel at 96 PPI
// and the window is the EMF's frame, its origin at (0, 0).
//
// Every EMF coordinate goes through the metafile's own mapping (map mode,
// window, viewport, world transform) to device pixels here, so the WMF
// needs no transform of its own. Pens, brushes and fonts are made in the
// WMF when a drawing needs them, sized for the mapping in force at that
// drawing (a font's height, a pen's width), and kept in a small cache of
// WMF objects so a page that makes and deletes the same font for every run
// does not repeat it. Text is converted from UTF-16 to the code page of the
// font's character set ("?" for what it cannot hold), with the spacing in
// pixels.
//
// Approximations where the 16-bit form has no equivalent: Bézier curves
// and paths become polylines and polygons (a path's fill drawn without the
// pen); shapes under a rotating or shearing transform become polygons; a
// clip region is expressed by intersecting its bounding rectangle and
// excluding the gaps, inside a saved level, so it can only narrow the
// clipping that was in force at the last SAVEDC; coordinates are clamped to
// 16 bits. Left out: glyph-index text, SELECTCLIPPATH, region painting
// other than FILLRGN, ANGLEARC, ARCTO, PLGBLT, SETPIXELV, EXTFLOODFILL,
// POLYTEXTOUT, palettes and the records that only carry hints (comments,
// ICM, mapper flags, miter limit, brush origin).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lumetra::gdi {

struct WmfOptions {
    // The largest file to write. A drawing record that would make the file
    // larger is left out, and so is everything after it (the file ends
    // there with its EOF record). The default is the format's own limit:
    // the header counts the file's size in 16-bit words in 32 bits.
    std::uint64_t maxBytes = std::uint64_t{0xFFFFFFFF} * 2;
};

// Throws EmfError (emf_records.h) for a file that is not a well-formed EMF,
// or whose records do not decode.
std::vector<std::uint8_t> ConvertEmfToWmf(std::span<const std::uint8_t> emf,
                                          const WmfOptions& options = {});

}  // namespace lumetra::gdi
