#pragma once
// A PDF engine as the tests drive it: quiet (no dialog, nothing opened), in
// pixels, writing into memory.

#include <string>

#include "pdf/pdf_engine.h"
#include "support/quiet_engine.h"

namespace lumetra::pdf::testing {

class MemoryPdf {
  public:
    // `name` is only the document's name, from which the file identifier is
    // made; nothing is written there.
    explicit MemoryPdf(const std::string& name = "/tmp/memory.pdf") {
        lumetra::testing::MakeQuiet(engine);
        lumetra::testing::WriteIntoMemory(engine, sink);
        engine.SetFileName(name);
    }
    std::string Text() const { return {sink.Data().begin(), sink.Data().end()}; }

    TgtPDFEngine engine;
    engine::MemorySink sink;
};

}  // namespace lumetra::pdf::testing
