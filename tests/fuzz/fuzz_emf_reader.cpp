// Any bytes in: a read error or a metafile whose records replay. What the
// replay records must read back, every record of it decoding.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/gdi/emf_dump.h"
#include "platform/gdi/emf_player.h"
#include "platform/gdi/emf_reader.h"
#include "platform/gdi/emf_recorder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    using namespace lumetra::gdi;
    std::optional<EmfReader> reader;
    try {
        reader.emplace(std::span(data, size));
    } catch (const EmfError&) {
        return 0;
    }
    for (const EmfRecord& r : reader->Records()) (void)DumpEmfRecord(r);

    EmfRecorder plain;
    try {
        EmfPlayer(*reader).Play(plain);
    } catch (const EmfError&) {
        // The calls made before the bad record stay recorded.
    }
    const auto recorded = plain.Finish();
    const EmfReader again(recorded);  // must not throw
    for (const EmfRecord& r : again.Records()) {
        if (DumpEmfRecord(r).find(" error: ") != std::string::npos) std::abort();
    }

    EmfRecorder stretched(Rect{0, 0, 64, 48});
    try {
        EmfPlayer(*reader).Play(stretched, {0, 0, 64, 48});
    } catch (const EmfError&) {
    }
    const EmfReader third(stretched.Finish());
    return 0;
}
