/*
 * Gives each kind of held picture a pixel size. A metafile reads its frame once, when it is built,
 * and caches the width and height. TGraphic passes Width and Height on to the bitmap or metafile
 * it holds, and gives 0 for encoded pictures.
 */
#include "engine/graphic.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/gdi/emf_player.h"
#include "platform/gdi/emf_reader.h"

namespace lumetra::engine {

TgtMetafile::TgtMetafile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
    const gdi::EmfReader reader(bytes_);
    frame_ = gdi::EmfPlayer(reader).FramePixels();
    // A hostile frame may span more than an int.
    const auto span = [](std::int32_t from, std::int32_t to) {
        // The span is worked out in 64 bits and then clamped, so a reversed frame gives 0 and a
        // huge one gives INT_MAX; a frame from left 10 to right 110 gives a width of 100.
        return static_cast<int>(
            std::clamp<std::int64_t>(std::int64_t{to} - from, 0, std::int64_t{INT_MAX}));
    };
    width_ = span(frame_.left, frame_.right);
    height_ = span(frame_.top, frame_.bottom);
}

int TGraphic::Width() const {
    if (const auto* b = AsBitmap()) return b->Width();
    if (const auto* m = AsMetafile()) return m->Width();
    return 0;
}

int TGraphic::Height() const {
    if (const auto* b = AsBitmap()) return b->Height();
    if (const auto* m = AsMetafile()) return m->Height();
    return 0;
}

}  // namespace lumetra::engine
