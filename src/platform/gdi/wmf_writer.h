#pragma once
// Converts an enhanced metafile into a Windows metafile (the 16-bit form
// older readers take, as in a BIFF picture): the METAHEADER and records
// without a placeable header, in the anisotropic mapping mode with the
// screen as reference device, so one logical unit is one screen pixel of
// the EMF's frame. Text, shapes, pens, brushes, fonts, clipping and
// bitmaps carry over; what the 16-bit form cannot hold is approximated
// (Bezier curves flattened, world transforms applied to the points).

#include <cstdint>
#include <span>
#include <vector>

namespace lumetra::gdi {

// Throws EmfError (emf_reader.h) for a file that is not a well-formed EMF.
std::vector<std::uint8_t> ConvertEmfToWmf(std::span<const std::uint8_t> emf);

}  // namespace lumetra::gdi
