/*
 * Picks the scheme file, either the given path or else the data folder's shipped C++ scheme when
 * that file exists, and loads it into the parser. An empty return means it loaded, or that there
 * was no file to load.
 */
#include "app/colouring_scheme.h"

#include "app/settings.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "syntax/scheme.h"

namespace lumetra::app {

std::string LoadColouringScheme(syntax::TSyntaxParser& parser, const std::string& path,
                                const std::string& dataFolder) {
    std::string scheme = path;
    if (scheme.empty()) {
        const std::string shipped =
            platform::JoinPath(dataFolder, std::string(data_files::kCppScheme));
        if (platform::FileExists(shipped)) scheme = shipped;
    }
    if (scheme.empty()) return "";
    try {
        syntax::LoadSchemeFile(parser, scheme);
    } catch (const syntax::ESchemeReadError& e) {
        // Scheme read errors append their reason in parentheses; other Error types give only their
        // message.
        return std::string(e.what()) + " (" + e.reason() + ")";
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

}  // namespace lumetra::app
