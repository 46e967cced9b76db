/*
 * Constructors of the engine's error types, each passing a fixed message to Error; the
 * file-creation error also keeps its path and reason.
 */
#include "engine/errors.h"

#include <utility>

namespace lumetra::engine {

EFileCreateError::EFileCreateError(std::string path, std::string reason)
    : Error(kMessage), path_(std::move(path)), reason_(std::move(reason)) {}

EInvalidPageNumber::EInvalidPageNumber() : Error("Invalid Page Number") {}

EInvalidEngineState::EInvalidEngineState() : Error("Not a valid Engine State identifier") {}

EUnsupportedGraphics::EUnsupportedGraphics() : Error("Unknown Graphics format") {}

}  // namespace lumetra::engine
