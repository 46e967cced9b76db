#pragma once
// Where the metafile processor puts the items it makes of a page, and what
// it may ask of the document it works for. The document engine is the one
// implementation in the program; the processor depends on this interface
// alone, so it does not need the engine's header.

#include <memory>

#include "engine/graphic.h"
#include "engine/items.h"
#include "engine/settings.h"

namespace lumetra::engine {

class TgtItemQueue {
  public:
    // The resolution items are measured in, and the one the caller's
    // drawings were made at.
    virtual int PixelsPerInch() const = 0;
    virtual int InputXRes() const = 0;
    virtual int InputYRes() const = 0;
    // The kinds of item the writer takes (capability and item kind both).
    virtual bool TextEnabled() const = 0;
    virtual bool ImagesEnabled() const = 0;
    virtual bool ShapesEnabled() const = 0;
    // Sheet mode: text items other than text boxes go to their own list.
    virtual bool SheetMode() const = 0;
    // The current band's lists; nullptr while no document is in progress.
    virtual TgtItemList* CurrentItems() = 0;
    virtual TgtTextItemList* CurrentTextItems() = 0;
    // Takes the item into the current lists; ignored while idle.
    virtual void QueueItem(std::unique_ptr<TgtDocumentItem> item) = 0;
    // A new empty slot of the image list, filled by SetImage; -1 while idle.
    virtual int ReserveImage() = 0;
    virtual void SetImage(int index, TGraphic graphic) = 0;
    // The settings a new image item starts with.
    virtual TgtImageSettings& ImageSettings() = 0;

  protected:
    ~TgtItemQueue() = default;
};

}  // namespace lumetra::engine
