/*
 * Keeps up to kCapacity realised fonts in the order they were made. A lookup matches size, style,
 * charset, pitch and name. A miss realises the font, first dropping the oldest entry when the
 * cache is full.
 */
#include "engine/screen_fonts.h"

#include "platform/gdi/log_font.h"

namespace lumetra::engine {

const gdi::Font& ScreenFontCache::Realised(const TFont& font, int pixelsPerInch) {
    for (auto& [desc, realised] : fonts_) {
        if (desc.Size == font.Size && desc.Style == font.Style && desc.Charset == font.Charset &&
            desc.Pitch == font.Pitch && desc.Name == font.Name) {
            return *realised;
        }
    }
    if (fonts_.size() >= kCapacity) fonts_.erase(fonts_.begin());
    fonts_.emplace_back(
        font, gdi::FontSystem::Instance().CreateFont(gdi::LogFontFromDesc(font, pixelsPerInch)));
    return *fonts_.back().second;
}

}  // namespace lumetra::engine
