#include "engine/metafile_processor.h"

#include <memory>

#include "engine/document_engine.h"
#include "engine/items.h"
#include "platform/gdi/emf_reader.h"

namespace lumetra::engine {

void TgtMetafileProcessor::Process(std::span<const std::uint8_t> emf, double x, double y) {
    originX_ = x;
    originY_ = y;
    const gdi::EmfReader reader(emf);
    for (const gdi::EmfRecord& record : reader.Records()) {
        if (record.Type() == gdi::EMR_EOF) {
            auto item = std::make_unique<TgtEOFItem>();
            item->EndOfMetafile = true;
            engine_.QueueItem(std::move(item));
        }
    }
}

}  // namespace lumetra::engine
