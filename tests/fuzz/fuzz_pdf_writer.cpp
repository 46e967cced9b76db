// The PDF writer on the items of any metafile: whatever shapes, paths,
// clips, texts and pictures a broken page holds, the writer turns them into
// a file without a crash, a leak or undefined behaviour.

#include <cstdint>
#include <span>

#include "engine/metafile_processor.h"
#include "fuzz_input.h"
#include "pdf/pdf_engine.h"
#include "platform/gdi/emf_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    using namespace lumetra::engine;
    using namespace lumetra::pdf;
    if (size == 0) return 0;
    lumetra::fuzz::Input in(data, size);
    const std::uint8_t options = in.Byte();

    MemorySink sink;
    TgtPDFEngine engine;
    engine.Preferences().ShowSetupDialog = false;
    engine.Preferences().OpenAfterCreate = false;
    engine.Preferences().OutputToUserStream = true;
    engine.UserStream = &sink;
    engine.SetMeasurementUnit(TgtUnitType::muPixels);
    engine.SetFileName("/nonexistent/fuzz.pdf");
    if ((options & 1) != 0) engine.Compression.Enabled = false;
    if ((options & 2) != 0) engine.SetInputXRes(300);
    if ((options & 8) != 0) {
        engine.Encryption.Enabled = true;
        engine.Encryption.Level =
            (options & 16) != 0 ? TgtPDFEncryptionLevel::el40bit : TgtPDFEncryptionLevel::el128bit;
    }
    if ((options & 32) != 0)
        engine.PDFPreferences().EmbedTrueTypeFonts = TgtTTFontEmbedding::etfSubset;
    engine.BeginDoc();
    TgtMetafileProcessor processor(engine);
    processor.SetEngineCall((options & 4) != 0);
    try {
        processor.Process(std::span<const std::uint8_t>(data, size).subspan(1), 10.5, 20);
    } catch (const lumetra::gdi::EmfError&) {
    }
    engine.EndDoc();
    return 0;
}
