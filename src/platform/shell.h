#pragma once
// Opening a file or a web address with the user's preferred program (the
// desktop's "Open" verb).
//
// The default handler starts `xdg-open <target>` detached: directly, never
// through a shell, in its own session, with standard input and output on
// /dev/null, and without waiting for it (it is reaped later). A relative
// path that starts with "-" is passed as "./-..." so that it cannot be read
// as an option. The handler can be replaced (the desktop may use its
// toolkit; tests must never open anything).

#include <functional>
#include <string>

namespace lumetra::platform {

// Opens target; false when the opener could not be started.
bool ShellOpen(const std::string& target);

using ShellOpenHandler = std::function<bool(const std::string& target)>;
// Installs a handler (an empty one restores the default) and returns the
// previous one.
ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler);

// The default handler: starts `program target` detached (see above).
bool SpawnDetached(const std::string& program, const std::string& target);

}  // namespace lumetra::platform
