/*
 * Picks the colouring scheme file for a subcommand and loads it into the parser, turning a failed
 * read into one message line on `err` and a false result.
 */
#include "cli/scheme.h"

#include <ostream>

#include "app/settings.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "syntax/scheme.h"

namespace lumetra::cli {

bool LoadColouringScheme(syntax::TSyntaxParser& parser, const std::string& path,
                         std::ostream& err) {
    std::string scheme = path;
    // With no path given, the shipped scheme is used only if it exists in the data folder.
    if (scheme.empty()) {
        const std::string shipped =
            platform::JoinPath(platform::DataFolder(), std::string(app::data_files::kCppScheme));
        if (platform::FileExists(shipped)) scheme = shipped;
    }
    // No file at all is success: the parser keeps the scheme it already has.
    if (scheme.empty()) return true;
    try {
        syntax::LoadSchemeFile(parser, scheme);
    } catch (const syntax::ESchemeReadError& e) {
        err << "lumetra-cli: " << e.what() << " (" << e.reason() << ")\n";
        return false;
    } catch (const Error& e) {
        err << "lumetra-cli: " << e.what() << "\n";
        return false;
    }
    return true;
}

}  // namespace lumetra::cli
