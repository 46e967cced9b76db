// Any bytes in: a read error, or a metafile played onto a small raster
// canvas, as it is and stretched onto a larger one, without a crash, a hang
// or an error other than the reader's.

#include <cstdint>
#include <optional>

#include "platform/gdi/emf_player.h"
#include "platform/gdi/emf_reader.h"
#include "platform/gdi/raster_canvas.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    using namespace lumetra::gdi;
    std::optional<EmfReader> reader;
    try {
        reader.emplace(std::span(data, size));
    } catch (const EmfError&) {
        return 0;
    }
    RasterCanvas plain({64, 48});
    try {
        EmfPlayer(*reader).Play(plain);
    } catch (const EmfError&) {
        // The calls made before the bad record stay drawn.
    }
    (void)plain.ToBitmap(24);

    RasterOptions options;
    options.format = RasterFormat::Argb32;
    options.transparent = true;
    options.antialias = false;
    RasterCanvas stretched({96, 80}, options);
    try {
        EmfPlayer(*reader).Play(stretched, {3, 2, 93, 77});
    } catch (const EmfError&) {
    }
    (void)stretched.ToBitmap(32);
    return 0;
}
