#pragma once
// Turns one page recorded as an enhanced metafile into items of an engine.
//
// The engine makes one processor per call of ProcessMetafile and runs it
// over the page's bytes. The processor walks the records in order, keeps its
// own copy of the graphics state they build up, and queues an item for each
// drawing record in the engine's current lists (CurrentItems,
// CurrentTextItems, QueueItem; pictures through ReserveImage and SetImage),
// as far as the engine's TextEnabled, ImagesEnabled and ShapesEnabled allow.
// It never draws anything. Records are untrusted input: a record that
// cannot be read is skipped, never a crash.
//
// What is queued now: the end-of-metafile item for the EOF record.

#include <cstdint>
#include <span>

namespace lumetra::engine {

class TgtCustomDocumentEngine;

class TgtMetafileProcessor {
  public:
    explicit TgtMetafileProcessor(TgtCustomDocumentEngine& engine) : engine_(engine) {}

    // Set by the engine's ProcessMetafile: text drawn at the current
    // position then follows the accumulated text advance.
    void SetEngineCall(bool engineCall) { engineCall_ = engineCall; }

    // Queues the items of the metafile; (x, y) is added to every position
    // (pixels). Throws gdi::EmfError when the bytes are not a metafile.
    void Process(std::span<const std::uint8_t> emf, double x, double y);

  private:
    TgtCustomDocumentEngine& engine_;
    bool engineCall_ = false;
    double originX_ = 0;
    double originY_ = 0;
};

}  // namespace lumetra::engine
