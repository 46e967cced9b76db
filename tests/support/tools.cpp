#include "support/tools.h"

#include <stdio.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

namespace lumetra::testing {

// Runs shell command lines through popen and collects their standard output. The presence checks
// are such runs, judged only by exit status, with their own output discarded inside the command.
bool HaveTool(const std::string& tool) {
    return RunTool("command -v '" + tool + "' >/dev/null 2>&1", false).status == 0;
}

bool HavePythonModule(const std::string& module) {
    if (!std::filesystem::exists(kSystemPython)) return false;
    return RunTool(std::string(kSystemPython) + " -c 'import " + module + "' >/dev/null 2>&1",
                   false)
               .status == 0;
}

ToolRun RunTool(const std::string& commandLine, bool joinErrors) {
    ToolRun run;
    FILE* pipe = ::popen((joinErrors ? commandLine + " 2>&1" : commandLine).c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.text.append(buffer, n);
    const int status = ::pclose(pipe);
    // pclose gives -1 when the child's status could not be obtained, and status then stays -1.
    if (status == -1) return run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace lumetra::testing
