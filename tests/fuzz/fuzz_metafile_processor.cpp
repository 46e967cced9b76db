// The metafile processor on any bytes: a file that is not a metafile is
// refused with EmfError, and every record of one that is, however broken,
// is processed or skipped without a crash, a leak or undefined behaviour.

#include <cstdint>
#include <span>

#include "engine/document_engine.h"
#include "engine/metafile_processor.h"
#include "fuzz_input.h"
#include "platform/gdi/emf_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    using namespace lumetra::engine;
    if (size == 0) return 0;
    lumetra::fuzz::Input in(data, size);
    const std::uint8_t options = in.Byte();

    TgtCustomDocumentEngine engine;
    engine.Preferences().ShowSetupDialog = false;
    engine.Preferences().OpenAfterCreate = false;
    engine.SetMeasurementUnit(TgtUnitType::muPixels);
    if ((options & 1) != 0) engine.ItemsToRender = {TgtItemsToRenderKind::irText};
    if ((options & 2) != 0) engine.SetInputXRes(300);
    engine.BeginDoc();
    TgtMetafileProcessor processor(engine);
    processor.SetEngineCall((options & 4) != 0);
    try {
        processor.Process(std::span<const std::uint8_t>(data, size).subspan(1), 10.5, 20);
    } catch (const lumetra::gdi::EmfError&) {
    }
    engine.AbortDocument();
    return 0;
}
