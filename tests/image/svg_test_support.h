#pragma once
// What the SVG writer's tests share: an engine writing into a fresh folder,
// file reading, and the outside readers (xmllint, rsvg-convert, python's
// XML parser, pngcheck, djpeg), which a test skips without.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../platform/temp_dir.h"
#include "image/svg_engine.h"

namespace lumetra::image::svgtest {

inline bool HaveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

struct ToolOutput {
    int status = -1;
    std::string text;  // standard output and standard error
};

// Runs a command line the test built from fixed words and its own paths.
inline ToolOutput RunTool(const std::string& commandLine) {
    ToolOutput result;
    FILE* pipe = ::popen((commandLine + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.text.append(buffer, n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return result;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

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
        engine.SetMeasurementUnit(engine::TgtUnitType::muPixels);
        engine.Preferences().ShowSetupDialog = false;
        engine.Preferences().OpenAfterCreate = false;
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

#define LUMETRA_REQUIRE_TOOL(tool) \
    if (!::lumetra::image::svgtest::HaveTool(tool)) GTEST_SKIP() << tool " is not installed"

}  // namespace lumetra::image::svgtest
