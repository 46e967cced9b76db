/*
 * Makes a uniquely named folder with mkdtemp. On destruction it removes the folder with everything
 * in it, unless LUMETRA_KEEP_TEST_DIR is set. Removal first gives the owner full rights on every
 * subfolder so remove_all can enter them, and no errors are reported.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/files.h"

namespace lumetra::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the XXXXXX in place, so pattern becomes
    // the new folder's name.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/lumetra-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder " + pattern + ": " +
                                 std::strerror(errno));
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // LUMETRA_KEEP_TEST_DIR keeps the folder for a look at the outputs.
    if (std::getenv("LUMETRA_KEEP_TEST_DIR") != nullptr) return;
    std::error_code ec;
    // A test may leave a folder read-only; make it removable again.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // is_directory follows links, so symlinked folders are skipped to leave their targets
        // alone.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::vector<std::string> TempDir::Files() const {
    return FolderListing(path_);
}

}  // namespace lumetra::testing
