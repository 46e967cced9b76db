/*
 * Gets a rich-text document for a print command from the data folder's print work file and hands
 * it to the operation. The document is either the focused editor's text saved there as RTF with
 * the editor's tab stops, or a left-over file loaded as it is.
 */
#include "app/export/print_command.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "app/settings.h"
#include "engine/rich_render.h"
#include "export/memo.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/richedit/document.h"

namespace lumetra::app {

bool RunPrintCommand(const std::string& dataFolder, bool multipleFilesTab,
                     exporting::TDCMemo* focused, const PrintOperation& operation) {
    if (multipleFilesTab) return false;
    const std::string work =
        platform::JoinPath(dataFolder, std::string(data_files::kPrintWorkFile));
    const std::filesystem::path folder = std::filesystem::path(work).parent_path();
    std::error_code ec;
    // The parent folder is made first, since the data folder may lack it; an error here throws
    // before there is any file to remove.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        throw Error("The folder \"" + folder.string() + "\" cannot be made: " + ec.message());
    }
    struct RemoveWork {
        const std::string& path;
        ~RemoveWork() { ::unlink(path.c_str()); }
    };
    if (focused != nullptr) {
        // The guard is set before saving, so a half-written file from a failed save is unlinked
        // too.
        RemoveWork remove{work};
        focused->SaveToRTFFile(work);
        richedit::Document document;
        document.LoadFromFile(work);
        // Pages indent as the editor shows, as on the paged exports.
        const std::vector<std::int32_t> stops =
            engine::EditorTabStopsTwips(focused->Stops().Stops(), focused->Font());
        if (!stops.empty()) document.SetDefaultTabStops(stops);
        operation(document);
        return true;
    }
    if (!std::filesystem::exists(work, ec)) return false;
    RemoveWork remove{work};
    richedit::Document document;
    document.LoadFromFile(work);
    operation(document);
    return true;
}

}  // namespace lumetra::app
