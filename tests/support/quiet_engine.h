#pragma once
// A document engine as the tests drive it: no setup dialog, nothing opened
// afterwards, measured in pixels; and, where a test reads the output from
// memory, writing into a memory sink instead of a file.

#include "engine/document_engine.h"
#include "engine/output_file.h"

namespace lumetra::testing {

inline void MakeQuiet(engine::TgtCustomDocumentEngine& e) {
    e.Preferences().ShowSetupDialog = false;
    e.Preferences().OpenAfterCreate = false;
    e.SetMeasurementUnit(engine::TgtUnitType::muPixels);
}

// `sink` must outlive the document.
inline void WriteIntoMemory(engine::TgtCustomDocumentEngine& e, engine::MemorySink& sink) {
    e.Preferences().OutputToUserStream = true;
    e.UserStream = &sink;
}

}  // namespace lumetra::testing
