#pragma once
// The fonts a writer measures its text runs with, realised at its resolution
// and kept for the document: a page alternates between a few fonts (the
// scheme's styles), and the font system's lookup by name is what each run
// would otherwise pay.

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "engine/types.h"
#include "platform/gdi/font_system.h"

namespace lumetra::engine {

class ScreenFontCache {
  public:
    // `font` realised at `pixelsPerInch`. The reference stays valid until
    // kCapacity more fonts have been realised after it, or the cache is
    // destroyed. One resolution per cache: a writer keeps one per document.
    // Throws what the font system throws.
    const gdi::Font& Realised(const TFont& font, int pixelsPerInch);

    // More than a scheme's styles; the oldest font goes first.
    static constexpr std::size_t kCapacity = 16;

  private:
    std::vector<std::pair<TFont, std::shared_ptr<const gdi::Font>>> fonts_;
};

}  // namespace lumetra::engine
