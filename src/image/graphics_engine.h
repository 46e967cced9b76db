#pragma once
// TgtCustomGraphicsEngine: the base of the raster page writers (BMP, JPEG,
// PNG). Every page becomes one picture file.

#include <functional>
#include <memory>
#include <string>

#include "engine/document_engine.h"

namespace lumetra::image {

class TgtCustomGraphicsEngine : public engine::TgtCustomDocumentEngine {
  public:
    // fileName comes in as the page's name without extension ("code3") and
    // may be changed; the writer adds "." and its extension.
    using TgtOnNeedFileNameEvent =
        std::function<void(TgtCustomGraphicsEngine& sender, std::string& fileName, int pageNo)>;

    ~TgtCustomGraphicsEngine() override;

    // The page's picture is the page size times these, rounded.
    double ScaleX = 1.0;
    double ScaleY = 1.0;
    TgtOnNeedFileNameEvent OnNeedFileName;

  protected:
    explicit TgtCustomGraphicsEngine(std::unique_ptr<engine::TgtPreferences> preferences = nullptr);
};

}  // namespace lumetra::image
