/*
 * Builds the --list-formats text. Each choice of the --to option, in its order, is looked up in a
 * local table of names, export types and descriptions, and becomes one line of name, output
 * extension and description. A choice without a row prints nothing, and a row that no choice names
 * is never shown.
 */
#include "cli/format_list.h"

#include <string_view>

#include "app/export/batch_export.h"
#include "cli/options.h"

namespace lumetra::cli {

namespace {

struct FormatInfo {
    std::string_view name;
    app::ExportType type;
    std::string_view what;
};

constexpr FormatInfo kFormatInfo[] = {
    {"html", app::ExportType::HTML, "HTML page"},
    {"rtf", app::ExportType::RTF, "Rich Text Format document"},
    {"pdf", app::ExportType::PDF, "PDF document"},
    {"xls", app::ExportType::Excel, "Excel 5.0/95 workbook"},
    {"wk1", app::ExportType::Lotus, "Lotus 1-2-3 worksheet"},
    {"wb1", app::ExportType::QuattroPro, "QuattroPro for Windows notebook"},
    {"svg", app::ExportType::SVG, "SVG picture, one a page"},
    {"png", app::ExportType::PNG, "PNG picture, one a page"},
    {"jpg", app::ExportType::JPG, "JPEG picture, one a page"},
    {"bmp", app::ExportType::Bitmap, "Windows bitmap, one a page"},
};

}  // namespace

std::string FormatList() {
    std::string text;
    for (const OptionEntry& o : OptionTable()) {
        if (o.name != "--to") continue;
        for (const std::string& choice : o.choices) {
            for (const FormatInfo& f : kFormatInfo) {
                if (f.name != choice) continue;
                std::string line(f.name);
                // Pads the name to six columns, then name plus extension to thirteen, so the
                // descriptions line up. resize would cut a longer name or extension.
                line.resize(6, ' ');
                line += app::OutputExtension(f.type);
                line.resize(13, ' ');
                text += line + std::string(f.what) + "\n";
            }
        }
    }
    return text;
}

}  // namespace lumetra::cli
