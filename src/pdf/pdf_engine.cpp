#include "pdf/pdf_engine.h"

namespace lumetra::pdf {

struct TgtCustomPDFEngine::Document {};

TgtCustomPDFEngine::TgtCustomPDFEngine()
    : engine::TgtCustomPlainsheetEngine(std::make_unique<TgtPDFPreferences>()),
      s72_(72.0 / PixelsPerInch()),
      content_([this](engine::TBrushStyle style) { return PatternName(style); }) {
    SetFileExtension("pdf");
    SetFileDescription("Adobe PDF Files");
}
TgtCustomPDFEngine::~TgtCustomPDFEngine() = default;

std::string TgtCustomPDFEngine::PatternName(engine::TBrushStyle) {
    return {};
}

}  // namespace lumetra::pdf
