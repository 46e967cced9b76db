#include "image/graphics_engine.h"

namespace lumetra::image {

TgtCustomGraphicsEngine::TgtCustomGraphicsEngine(
    std::unique_ptr<engine::TgtPreferences> preferences)
    : TgtCustomDocumentEngine(std::move(preferences)) {}

TgtCustomGraphicsEngine::~TgtCustomGraphicsEngine() = default;

}  // namespace lumetra::image
