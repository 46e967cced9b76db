// lumetra-cli convert: export source files as coloured HTML or RTF, with the
// same editor model, exporters and cleaner as the desktop program.

#include <unistd.h>

#include <filesystem>
#include <ostream>

#include "app/batch_export.h"
#include "cli/commands.h"
#include "cli/scheme.h"
#include "export/memo.h"
#include "platform/error.h"
#include "platform/paths.h"

namespace lumetra::cli {

const char* const kConvertUsage =
    "usage: lumetra-cli convert --to FORMAT [--no-clean] [--scheme PATH] [-o OUT] FILE...\n"
    "\n"
    "Exports each FILE with its syntax colours. FORMAT is html or rtf.\n"
    "\n"
    "  -o OUT          with one FILE, the output file (the format's extension is added when\n"
    "                  OUT has none); an existing folder (or OUT ending in '/') receives every\n"
    "                  output. Without -o each output is written next to its source, the\n"
    "                  source's extension replaced: main.cpp -> main.html, Makefile ->\n"
    "                  Makefile.html.\n"
    "  --no-clean      leave HTML pages as the exporter wrote them (no cleaner run)\n"
    "  --scheme PATH   colour with this scheme file instead of the data folder's cpp.sch\n"
    "\n"
    "Empty files are skipped. The exit status is 1 when any file could not be exported.\n";

namespace {

struct ConvertOptions {
    std::string format;
    std::string output;
    std::string scheme;
    bool clean = true;
    std::vector<std::string> files;
};

// Messages and, on a terminal, progress for a batch.
class CliListener final : public app::IBatchListener {
  public:
    CliListener(std::ostream& err, int total, bool progress)
        : err_(err), total_(total), progress_(progress) {}

    void FileStarted(const std::string& source) override {
        ++done_;
        if (!progress_) return;
        err_ << "\r\033[K[" << done_ << "/" << total_ << "] " << source << std::flush;
        progressShown_ = true;
    }
    void FileSkipped(const std::string& source, Skip why) override {
        if (why == Skip::Missing) {
            ++done_;
            Message("cannot open file \"" + source + "\": no such file");
            failed_ = true;
        } else {
            Message("skipped \"" + source + "\": the file is empty");
        }
    }
    void FileFailed(const std::string&, const std::string& message) override {
        Message(message);
        failed_ = true;
    }
    void CleanerStarted(int pages) override {
        if (!progress_) return;
        err_ << "\r\033[Kcleaning " << pages << (pages == 1 ? " page" : " pages") << std::flush;
        progressShown_ = true;
    }
    void EndProgress() {
        if (progressShown_) err_ << "\r\033[K" << std::flush;
        progressShown_ = false;
    }
    void Message(const std::string& text) {
        EndProgress();
        err_ << "lumetra-cli: " << text << "\n";
    }
    bool Failed() const { return failed_; }

  private:
    std::ostream& err_;
    int total_;
    bool progress_;
    int done_ = 0;
    bool progressShown_ = false;
    bool failed_ = false;
};

int Usage(std::ostream& err, const std::string& message) {
    err << "lumetra-cli: " << message << "\n" << kConvertUsage;
    return kExitUsage;
}

bool NamesFolder(const std::string& path) {
    return (!path.empty() && path.back() == '/') || platform::DirectoryExists(path);
}

}  // namespace

int ConvertCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    ConvertOptions opt;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        if (a == "--to") {
            if (!value(opt.format)) return Usage(err, "--to needs a format");
        } else if (a.rfind("--to=", 0) == 0) {
            opt.format = a.substr(5);
        } else if (a == "-o" || a == "--output") {
            if (!value(opt.output)) return Usage(err, a + " needs a path");
        } else if (a == "--scheme") {
            if (!value(opt.scheme)) return Usage(err, "--scheme needs a path");
        } else if (a == "--no-clean") {
            opt.clean = false;
        } else if (a == "-h" || a == "--help") {
            out << kConvertUsage;
            return kExitOk;
        } else if (a == "--") {
            opt.files.insert(opt.files.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage(err, "unknown option " + a);
        } else {
            opt.files.push_back(a);
        }
    }
    app::ExportType type;
    if (opt.format == "html") {
        type = app::ExportType::HTML;
    } else if (opt.format == "rtf") {
        type = app::ExportType::RTF;
    } else if (opt.format.empty()) {
        return Usage(err, "--to is required");
    } else {
        return Usage(err, "unknown format \"" + opt.format + "\" (html, rtf)");
    }
    if (opt.files.empty()) return Usage(err, "no file to convert");

    app::BatchOptions batch;
    batch.type = type;
    batch.clean = opt.clean;
    batch.dataFolder = platform::DataFolder();
    const std::string_view extension = app::OutputExtension(type);
    if (!opt.output.empty()) {
        if (NamesFolder(opt.output)) {
            if (!platform::DirectoryExists(opt.output)) {
                err << "lumetra-cli: no such folder \"" << opt.output << "\"\n";
                return kExitFailed;
            }
            const std::string folder = opt.output;
            batch.outputFor = [folder, extension](const std::string& source) {
                const std::string next = app::BatchOutputPath(source, extension);
                return platform::JoinPath(folder, std::filesystem::path(next).filename().string());
            };
        } else if (opt.files.size() == 1) {
            const std::string file = opt.output;
            batch.outputFor = [file](const std::string&) { return file; };
        } else {
            return Usage(err, "-o names one file; give a folder to convert several files");
        }
    }

    // Coloured as the main window's editor colours: the global options'
    // font and tab stops, no URL marks.
    syntax::TSyntaxParser parser;
    if (!LoadColouringScheme(parser, opt.scheme, err)) return kExitFailed;
    exporting::TDCMemo memo;
    memo.SetSyntaxParser(&parser);

    const bool progress = opt.files.size() > 1 && ::isatty(STDERR_FILENO) == 1;
    CliListener listener(err, static_cast<int>(opt.files.size()), progress);
    const app::BatchResult result = app::ExportFiles(opt.files, memo, batch, listener);
    listener.EndProgress();

    if (result.cleanerRun) {
        const std::string cleaner = platform::JoinPath(batch.dataFolder, "tidy");
        if (!result.cleaner.started) {
            listener.Message("warning: could not start the HTML cleaner \"" + cleaner +
                             "\"; the pages are left as exported");
        } else if (!result.cleaner.reportSeen) {
            listener.Message(
                "warning: the HTML cleaner wrote no report; the pages may be left as exported");
        } else if (result.cleaner.exitStatus >= 2) {
            listener.Message("warning: the HTML cleaner reported errors:\n" +
                             result.cleaner.report);
        }
    }
    return listener.Failed() ? kExitFailed : kExitOk;
}

}  // namespace lumetra::cli
