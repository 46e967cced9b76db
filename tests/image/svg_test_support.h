#pragma once
// What the SVG writer's tests share: an engine writing into a fresh folder,
// file reading, and the outside readers (xmllint, rsvg-convert, python's
// XML parser, pngcheck, djpeg), which a test skips without.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "image/svg_engine.h"
#include "support/files.h"
#include "support/quiet_engine.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace lumetra::image::svgtest {

using lumetra::testing::HaveTool;
using lumetra::testing::ReadFile;
using lumetra::testing::RunTool;
using lumetra::testing::WriteFile;

inline int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The SVG engine in pixels, quiet (no dialog, nothing opened), writing
// <dir>/Main1.svg, Main2.svg, ...
struct SvgFixture {
    testing::TempDir dir;
    TgtSVGEngine engine;
    SvgFixture() {
        lumetra::testing::MakeQuiet(engine);
        engine.SetFileName(dir / "Main");
    }
    std::string Page(int n) const { return ReadFile(dir / ("Main" + std::to_string(n) + ".svg")); }
    // The elements of page n after its header, up to "</svg>".
    std::string Body(int n) const {
        const std::string page = Page(n);
        const auto start = page.find("</desc>\r\n");
        const auto end = page.rfind("</svg>");
        if (start == std::string::npos || end == std::string::npos) return page;
        return page.substr(start + 9, end - start - 9);
    }
};

// With LUMETRA_KEEP_SVG_RENDERS naming a folder, a rendered page is copied
// there under `name` for a person to look at.
inline void KeepRender(const std::string& png, const std::string& name) {
    const char* folder = std::getenv("LUMETRA_KEEP_SVG_RENDERS");
    if (folder == nullptr || *folder == 0) return;
    std::error_code ec;
    std::filesystem::copy_file(png, std::string(folder) + "/" + name,
                               std::filesystem::copy_options::overwrite_existing, ec);
}

}  // namespace lumetra::image::svgtest
