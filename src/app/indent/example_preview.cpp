#include "app/indent/example_preview.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "app/indent/formatter_config.h"
#include "formatter/formatter.h"
#include "formatter/options.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace lumetra::app {

namespace {

// A file of this call's own under $TMPDIR, removed with the object.
class ScratchFile {
  public:
    ScratchFile() {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") +
                            "/lumetra-example-XXXXXX.ini";
        const int fd = ::mkstemps(templ.data(), 4);
        if (fd >= 0) {
            ::close(fd);
            path_ = templ;
        }
    }
    ~ScratchFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

std::string WithoutCr(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\r') out += c;
    }
    return out;
}

std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

std::optional<std::string> FormatExample(const ConfigurationEditor& editor,
                                         const std::string& example) {
    if (example.empty() || !platform::FileExists(editor.FileName())) return std::nullopt;
    try {
        // The option file the formatter would get if the values were saved:
        // the configuration's file with the shown values written into a
        // copy of it.
        ScratchFile scratch;
        if (scratch.Path().empty()) return std::nullopt;
        platform::WriteFileAtomically(scratch.Path(), platform::ReadFileBytes(editor.FileName()));
        platform::IniFile ini(scratch.Path());
        editor.WriteValues(ini);
        const std::string config = BuildFormatterConfig(ini);

        formatter::FormatterJob job;
        formatter::ParseOptionFile(config, "example", job);
        if (!job.messages.empty() || !job.files.empty() || job.backup) return std::nullopt;
        // Options the formatter does not take are left out, as the
        // formatter program does.
        std::vector<std::string> problems;
        formatter::CodeFormatter style(job.options, problems);
        // One piece, on this thread: the window starts no threads.
        style.SetThreads(1);
        const bool crlf = example.find("\r\n") != std::string::npos;
        std::string formatted = style.Format(WithoutCr(example), "example.cpp");
        while (!formatted.empty() && formatted.back() == '\n') formatted.pop_back();
        return crlf ? WithCrLf(formatted) : formatted;
    } catch (const Error&) {
        return std::nullopt;
    }
}

}  // namespace lumetra::app
