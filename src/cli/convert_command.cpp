// lumetra-cli convert: export source files as coloured HTML, RTF, PDF,
// spreadsheets or pictures, with the same editor model, exporters, cleaner
// and document engines as the desktop program.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>

#include "app/export/batch_export.h"
#include "app/export/colouring_scheme.h"
#include "app/export/output_naming.h"
#include "app/export/paged_setup.h"
#include "app/export/parallel_convert.h"
#include "app/export/source_date.h"
#include "cli/code_print_options.h"
#include "cli/commands.h"
#include "cli/format_list.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/stdio_pipes.h"
#include "engine/errors.h"
#include "export/memo.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/run_outputs.h"

namespace lumetra::cli {

namespace {

// Why the batch passed over `source`: it is missing, or it is something
// that is not a file of text.
std::string WhyNotARegularFile(const std::string& source) {
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0) {
        return errno == ENOENT ? "no such file" : OneLine(std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    return "it is not a regular file";
}

// Messages and, on a terminal, progress for a batch.
class CliListener final : public app::IBatchListener {
  public:
    // `target` gives the output a failed source was being written to, when
    // the writer can tell ("" otherwise).
    CliListener(std::ostream& err, int total, bool progress,
                std::function<std::string()> target = {})
        : err_(err), total_(total), progress_(progress), target_(std::move(target)) {}

    void FileStarted(const std::string& source) override {
        ++done_;
        source_ = source;
        shownPercent_ = -1;
        if (!progress_) return;
        err_ << "\r\033[K[" << done_ << "/" << total_ << "] " << EscapeControls(source)
             << std::flush;
        progressShown_ = true;
    }
    // The writer's progress through the pages of the current file, shown
    // on a terminal (also for a single file: a long one takes seconds).
    void PageWritten(int page, int pages) {
        if (!pageProgress_ || pages < kPagesWorthShowing) return;
        const int percent = page * 100 / pages;
        if (percent == shownPercent_) return;
        shownPercent_ = percent;
        err_ << "\r\033[K";
        if (total_ > 1) err_ << "[" << done_ << "/" << total_ << "] ";
        err_ << EscapeControls(source_) << ": page " << page << " of " << pages << std::flush;
        progressShown_ = true;
    }
    void ShowPageProgress(bool on) { pageProgress_ = on; }
    void FileSkipped(const std::string& source, Skip why) override {
        if (why == Skip::Missing) {
            ++done_;
            Message("cannot open file " + Quoted(source) + ": " + WhyNotARegularFile(source));
            failed_ = true;
        } else {
            Message("skipped " + Quoted(source) + ": the file is empty");
        }
    }
    void FileFailedWith(const std::string& source, const app::BatchFailure& failure) override {
        failed_ = true;
        if (failure.message == engine::EFileCreateError::kMessage) {
            // The engine's text is meant for a message box and names no
            // file; its path and the system's reason say what happened.
            const std::string target =
                !failure.path.empty() ? failure.path : (target_ ? target_() : std::string());
            const std::string reason =
                failure.reason.empty() ? "it could not be created" : OneLine(failure.reason);
            Message(target.empty() ? "cannot export " + Quoted(source) +
                                         ": the output file could not be created: " + reason
                                   : "cannot write " + Quoted(target) + " from " + Quoted(source) +
                                         ": " + reason);
            return;
        }
        const std::string& message = failure.message;
        const std::string target = target_ ? target_() : std::string();
        const std::string text = OneLine(message, {source, target, failure.path});
        if (message.find(source) != std::string::npos ||
            (!target.empty() && message.find(target) != std::string::npos)) {
            Message(text);
        } else {
            Message("cannot export " + Quoted(source) + ": " + text);
        }
    }
    void FileWarned(const std::string& source, const std::string& message) override {
        Message("warning: " + Quoted(source) + ": " + OneLine(message));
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
    static constexpr int kPagesWorthShowing = 20;

    std::function<std::string()> target_;
    std::string source_;
    bool pageProgress_ = false;
    int shownPercent_ = -1;
    int done_ = 0;
    bool progressShown_ = false;
    bool failed_ = false;
};

struct FormatEntry {
    std::string_view name;
    app::ExportType type;
    Format bit;
};

constexpr FormatEntry kFormats[] = {
    {"html", app::ExportType::HTML, kHtml}, {"rtf", app::ExportType::RTF, kRtf},
    {"pdf", app::ExportType::PDF, kPdf},    {"xls", app::ExportType::Excel, kXls},
    {"wk1", app::ExportType::Lotus, kWk1},  {"wb1", app::ExportType::QuattroPro, kWb1},
    {"svg", app::ExportType::SVG, kSvg},    {"png", app::ExportType::PNG, kPng},
    {"jpg", app::ExportType::JPG, kJpg},    {"bmp", app::ExportType::Bitmap, kBmp},
};

void ReadPageSetup(const ParsedArgs& opt, app::PageSetup& page) {
    for (const auto& p : app::PaperNames()) {
        if (p.name == opt.Get("--paper", "a4")) page.paper = p.value;
    }
    page.landscape = opt.Has("--landscape");
    if (opt.Has("--text-width")) page.textWidth = std::stoi(opt.Get("--text-width"));
    if (opt.Has("--text-height")) page.textHeight = std::stoi(opt.Get("--text-height"));
}

app::SheetSetup ReadSheetSetup(const ParsedArgs& opt) {
    app::SheetSetup setup;
    ReadPageSetup(opt, setup.page);
    setup.pagesPerSheet = std::stoi(opt.Get("--pages-per-sheet", "0"));
    setup.gridLines = opt.Has("--grid-lines");
    setup.autoFormat = opt.Has("--auto-format");
    setup.columnSpacing = std::stoi(opt.Get("--column-spacing", "-1"));
    setup.rowSpacing = std::stoi(opt.Get("--row-spacing", "-1"));
    const std::string codePage = opt.Get("--code-page", "auto");
    setup.codePage = codePage == "auto" ? 0 : std::stoi(codePage);
    return setup;
}

// The picture setup the options ask for; false with `error` set for a
// colour that is not one.
bool ReadImageSetup(const ParsedArgs& opt, app::ImageSetup& setup, std::string& error) {
    ReadPageSetup(opt, setup.page);
    setup.scale = ParseScale(opt.Get("--scale", "1")).value_or(1);
    setup.quality = std::stoi(opt.Get("--quality", "100"));
    setup.progressive = opt.Has("--progressive");
    setup.monochrome = opt.Has("--monochrome");
    for (const auto& c : app::PngColorNames()) {
        if (c.name == opt.Get("--png-colors", "rgb")) setup.pngColors = c.value;
    }
    if (opt.Has("--background")) {
        setup.background = app::ParseColor(opt.Get("--background"));
        if (!setup.background) {
            error = "--background needs #RRGGBB or a colour name such as white, not \"" +
                    EscapeControls(opt.Get("--background")) + "\"";
            return false;
        }
    }
    return true;
}

// The PDF setup the options ask for; false with `error` set when a password
// file cannot be read or a value is not understood.
bool ReadPdfSetup(const ParsedArgs& opt, app::PdfSetup& setup, std::string& error) {
    ReadPageSetup(opt, setup.page);
    for (const auto& e : app::FontEmbeddingNames()) {
        if (e.name == opt.Get("--embed-fonts", "none")) setup.embedding = e.value;
    }
    for (const auto& c : app::CompressionNames()) {
        if (c.name == opt.Get("--compress", "max")) setup.compression = c.value;
    }
    setup.title = opt.Get("--title");
    setup.author = opt.Get("--author");
    setup.creator = "lumetra-cli";
    if (opt.Has("--encrypt")) setup.encryptionBits = std::stoi(opt.Get("--encrypt"));
    const std::pair<const char*, std::string*> passwords[] = {
        {"--user-password-file", &setup.userPassword},
        {"--owner-password-file", &setup.ownerPassword}};
    for (const auto& [option, password] : passwords) {
        if (!opt.Has(option)) continue;
        const std::string path = opt.Get(option);
        try {
            *password = app::ReadFirstLine(path);
        } catch (const EFOpenError& e) {
            // The platform's text is "Cannot open file "PATH". REASON".
            const std::string prefix = "Cannot open file \"" + path + "\". ";
            const std::string what = e.what();
            const std::string reason =
                what.rfind(prefix, 0) == 0 ? what.substr(prefix.size()) : what;
            error = "cannot read the password file " + Quoted(path) + ": " + OneLine(reason);
            return false;
        }
        // An empty password would protect nothing while seeming to.
        if (password->empty()) {
            error = "the password file " + Quoted(path) + " has no password on its first line";
            return false;
        }
    }
    if (opt.Has("--allow")) {
        std::string unknown;
        const auto rights = app::ParsePermissionList(opt.Get("--allow"), &unknown);
        if (!rights) {
            error = "--allow: unknown permission " + Quoted(unknown);
            return false;
        }
        setup.permissions = *rights;
    }
    return true;
}

// How many files are converted at once.
int Jobs(const ParsedArgs& opt) {
    return opt.Has("--jobs") ? std::stoi(opt.Get("--jobs")) : app::AvailableCores();
}

// The engine of a paged format as the options ask for it, its text area
// (and for spreadsheets the warning check) put into `batch`, its notes
// written to `notes` when given. Null for HTML and RTF, and with `error` set
// when it cannot be made.
std::unique_ptr<engine::TgtCustomDocumentEngine> MakeEngine(const ParsedArgs& opt,
                                                            const FormatEntry& chosen,
                                                            app::BatchOptions& batch,
                                                            std::ostream* notes,
                                                            std::string& error) {
    auto made = [&](auto&& setup) -> std::unique_ptr<engine::TgtCustomDocumentEngine> {
        if (!setup.engine) {
            error = setup.error;
            return nullptr;
        }
        batch.area = setup.textArea.area;
        if (!setup.textArea.notice.empty() && notes != nullptr) {
            *notes << "lumetra-cli: note: " << setup.textArea.notice << "\n";
        }
        return std::move(setup.engine);
    };
    if (chosen.type == app::ExportType::PDF) {
        app::PdfSetup setup;
        if (!ReadPdfSetup(opt, setup, error)) return nullptr;
        return made(app::MakePdfEngine(setup, batch.dataFolder));
    }
    if ((chosen.bit & kPictures) != 0) {
        app::ImageSetup setup;
        if (!ReadImageSetup(opt, setup, error)) return nullptr;
        return made(app::MakeImageEngine(chosen.type, setup, batch.dataFolder));
    }
    if ((chosen.bit & kSheets) != 0) {
        batch.warningAfter = app::UnencodableTextWarning;
        return made(app::MakeSheetEngine(chosen.type, ReadSheetSetup(opt), batch.dataFolder));
    }
    return nullptr;
}

// One run of convert, from the parsed command line to the exit status, step
// by step. A step that ends the run early gives the exit status to return;
// the members live, in this order, for the whole run.
class ConvertRun {
  public:
    ConvertRun(const ParsedArgs& opt, std::ostream& out, std::ostream& err)
        : opt_(opt), out_(out), err_(err) {}

    int Run() {
        if (const auto stop = ChooseFormat()) return *stop;
        if (const auto stop = PrepareBatch()) return *stop;
        if (const auto stop = NameOutputs()) return *stop;
        ChooseJobs();
        if (const auto stop = LoadScheme()) return *stop;
        const app::BatchResult result = ConvertFiles();
        return Report(result);
    }

  private:
    int Usage(const std::string& message) { return UsageError(err_, Command::Convert, message); }

    // The format --to names, the options that belong to it and files to
    // convert.
    std::optional<int> ChooseFormat() {
        const std::string format = opt_.Get("--to");
        if (format.empty()) {
            return Usage(
                "--to is required: --to html, rtf, pdf, xls, wk1, wb1, svg, png, jpg or "
                "bmp");
        }
        for (const FormatEntry& f : kFormats) {
            if (f.name == format) chosen_ = &f;
        }
        if (const std::string problem = CheckFormat(opt_, chosen_->bit, chosen_->name);
            !problem.empty()) {
            return Usage(problem);
        }
        if (opt_.operands.empty()) return Usage("no file to convert");
        if (!opt_.Has("--encrypt")) {
            for (const char* needsEncryption :
                 {"--user-password-file", "--owner-password-file", "--allow"}) {
                if (opt_.Has(needsEncryption)) {
                    return Usage(std::string(needsEncryption) +
                                 " needs --encrypt 40 or --encrypt 128");
                }
            }
        }
        files_ = opt_.operands;
        if (const std::string problem = pipes_.Prepare(opt_, files_); !problem.empty()) {
            return Usage(problem);
        }
        return std::nullopt;
    }

    // The batch's options, the fixed date and the engine of a paged format.
    std::optional<int> PrepareBatch() {
        batch_.type = chosen_->type;
        batch_.clean = !opt_.Has("--no-clean");
        batch_.dataFolder = platform::DataFolder();
        if (const std::string problem = ReadCodePrintOptions(opt_, codePrint_); !problem.empty()) {
            return Usage(problem);
        }
        batch_.codePrint = &codePrint_;
        merge_ = opt_.Has("--merge");
        sourceDate_ = app::SourceDateFromEnvironment();
        if (!sourceDate_.error.empty()) {
            err_ << "lumetra-cli: " << sourceDate_.error << "\n";
            return kExitUsage;
        }
        std::string engineError;
        pagedEngine_ = MakeEngine(opt_, *chosen_, batch_, &err_, engineError);
        if (!engineError.empty()) return Usage(engineError);
        if (pagedEngine_) app::UseSourceDate(*pagedEngine_, sourceDate_);
        output_ = pipes_.OutputFor(opt_.Get("--output"));
        if (auto* pdfEngine = dynamic_cast<pdf::TgtCustomPDFEngine*>(pagedEngine_.get());
            pdfEngine != nullptr && pipes_.WritesOutput()) {
            pdfEngine->IdentifierName = !pipes_.SpecialTarget().empty()
                                            ? pipes_.SpecialTarget()
                                            : app::BatchOutputPath(files_.front(), ".pdf");
        }
        return std::nullopt;
    }

    // Each source's output; refused before writing any when two would meet
    // or one would land on a source.
    std::optional<int> NameOutputs() {
        const std::string_view extension = app::OutputExtension(chosen_->type);
        app::OutputNaming naming = app::NameOutputs(output_, merge_ ? 1 : files_.size(), extension);
        switch (naming.problem) {
            case app::OutputNaming::Problem::NoSuchFolder:
                err_ << "lumetra-cli: cannot write into " << Quoted(output_)
                     << ": no such folder\n";
                return kExitFailed;
            case app::OutputNaming::Problem::OneFileForMany:
                return Usage("-o names one file; give a folder to convert several files");
            case app::OutputNaming::Problem::None:
                break;
        }
        batch_.outputFor = std::move(naming.outputFor);
        // A file named twice is exported once: its second export would replace
        // the first's output. (A merge takes the files as they are listed.)
        if (!merge_) {
            files_ = app::DistinctSources(files_, batch_.outputFor, extension, pipes_.InputName());
        }
        // No output of this run lands on one of its sources or on a file it wrote.
        for (const std::string& file : files_) {
            if (file != pipes_.InputName()) outputRun_.ProtectSource(file);
        }
        // Outputs that would overwrite each other or a source: refuse before
        // writing any.
        if (const auto clashes = app::OutputClashes(files_, batch_.outputFor, extension);
            !merge_ && !clashes.empty()) {
            std::string names;
            for (const std::string& source : clashes.front()) {
                names += (names.empty() ? "" : ", ") + Quoted(source);
            }
            return Usage(names + " would be written to the same output file; convert them into " +
                         "different folders");
        }
        if (const auto over = app::OutputsOverSources(files_, batch_.outputFor, extension);
            !over.empty()) {
            return Usage("the output of " + Quoted(over.front().first) +
                         " would be written over the source " + Quoted(over.front().second) +
                         "; nothing was converted: name the outputs with -o");
        }
        return std::nullopt;
    }

    // How many files are converted at once, and the engine's threads to
    // match.
    void ChooseJobs() {
        // Page pictures of two sources could take each other's names: one file
        // at a time, so the earlier source always keeps its pages and the later
        // one is refused the name, whatever the timing.
        jobs_ = Jobs(opt_);
        if ((chosen_->bit & kPictures) != 0 &&
            app::PageNamesMayMeet(files_, batch_.outputFor, app::OutputExtension(chosen_->type))) {
            jobs_ = 1;
        }
        // Files converted at once keep the cores busy themselves: pages are not
        // also deflated or encoded aside then.
        const bool filesAtOnce =
            !merge_ && std::min<std::size_t>(static_cast<std::size_t>(jobs_), files_.size()) > 1;
        if (pagedEngine_ && filesAtOnce) app::KeepToOneThread(*pagedEngine_);
        batch_.pagedEngine = pagedEngine_.get();
    }

    // The colouring scheme, into the editor model every source goes through.
    std::optional<int> LoadScheme() {
        // Coloured as the main window's editor colours: the global options'
        // font and tab stops, no URL marks.
        scheme_ = opt_.Get("--scheme");
        std::string schemeWarning;
        if (const std::string problem =
                app::LoadColouringScheme(parser_, scheme_, batch_.dataFolder, &schemeWarning);
            !problem.empty()) {
            err_ << "lumetra-cli: " << OneLine(problem, {scheme_}) << "\n";
            return kExitFailed;
        }
        if (!schemeWarning.empty()) {
            err_ << "lumetra-cli: warning: " << OneLine(schemeWarning) << "\n";
        }
        memo_.SetSyntaxParser(&parser_);
        ApplyCodePrintOptions(opt_, batch_.pagedEngine != nullptr, memo_);
        return std::nullopt;
    }

    // Standard input read, then every source exported (or merged) with the
    // listener reporting as it goes.
    app::BatchResult ConvertFiles() {
        const bool progress = files_.size() > 1 && ::isatty(STDERR_FILENO) == 1;
        std::function<std::string()> target;
        if (batch_.pagedEngine) {
            target = [engine = batch_.pagedEngine, this] {
                return parallel_.Replaying() ? parallel_.ReplayedTarget()
                                             : engine->OutputFilePath();
            };
        }
        // Sources only: the scheme and the other files of the data folder are
        // read under the default limit.
        platform::SetInputSizeLimit(MaxInputSize(opt_), "--max-input-size");
        if (const std::string problem = pipes_.ReadInput(batch_.givenSources); !problem.empty()) {
            err_ << "lumetra-cli: " << problem << "\n";
            pipesFailed_ = true;
            std::erase(files_, pipes_.InputName());
        }
        CliListener& listener =
            listener_.emplace(err_, static_cast<int>(files_.size()), progress, target);
        if (batch_.pagedEngine != nullptr && ::isatty(STDERR_FILENO) == 1) {
            listener.ShowPageProgress(true);
            batch_.pagedEngine->OnAfterEndPage = [&listener](engine::TgtCustomDocumentEngine& e) {
                listener.PageWritten(e.CurrentPage(), e.PageCount());
            };
        }
        if (merge_) {
            return ExportMergedFiles(files_, memo_, batch_, app::OutputTarget(output_, ".pdf"),
                                     listener);
        }
        return parallel_.Run(files_, memo_, batch_, listener, jobs_, [this] { return Worker(); });
    }

    // The parts of a further worker, made as this run's own are.
    app::WorkerParts Worker() {
        app::WorkerParts parts;
        parts.parser = std::make_unique<syntax::TSyntaxParser>();
        // The scheme is read under the default limit, as above.
        const std::uint64_t limit = platform::InputSizeLimit();
        platform::SetInputSizeLimit(platform::kDefaultInputSizeLimit, "");
        app::LoadColouringScheme(*parts.parser, scheme_, batch_.dataFolder);
        platform::SetInputSizeLimit(limit, "--max-input-size");
        parts.memo = std::make_unique<exporting::TDCMemo>();
        parts.memo->SetSyntaxParser(parts.parser.get());
        ApplyCodePrintOptions(opt_, batch_.pagedEngine != nullptr, *parts.memo);
        app::BatchOptions scratch = batch_;
        std::string error;
        parts.engine = MakeEngine(opt_, *chosen_, scratch, nullptr, error);
        if (!error.empty()) throw Error(error);
        if (parts.engine) {
            app::UseSourceDate(*parts.engine, sourceDate_);
            app::KeepToOneThread(*parts.engine);
        }
        return parts;
    }

    // The output sent on to a pipe, the cleaner's report and the exit status.
    int Report(const app::BatchResult& result) {
        CliListener& listener = *listener_;
        listener.EndProgress();
        if (const std::string problem = pipes_.SendOutput(result.written, chosen_->name, out_);
            !problem.empty()) {
            listener.Message(problem);
            pipesFailed_ = true;
        }
        if (result.cleanerRun) ReportCleaner(result.cleaner);
        const bool cleanerFailed = result.cleanerRun && !result.cleaner.unwritten.empty();
        return listener.Failed() || cleanerFailed || pipesFailed_ ? kExitFailed : kExitOk;
    }

    void ReportCleaner(const app::CleanerOutcome& cleaner) {
        CliListener& listener = *listener_;
        // A page whose cleaned form could not be written stays as exported:
        // the run has failed for it.
        for (const auto& [page, reason] : cleaner.unwritten) {
            listener.Message("cannot write the cleaned page " + Quoted(page) + ": " +
                             OneLine(reason) + "; it is left as exported");
        }
        const std::string tidy = platform::JoinPath(batch_.dataFolder, "tidy");
        if (!cleaner.started) {
            listener.Message("warning: could not start the HTML cleaner " + Quoted(tidy) +
                             "; the pages are left as exported");
        } else if (!cleaner.reportSeen) {
            listener.Message(
                "warning: the HTML cleaner wrote no report; the pages may be left as exported");
        } else if (cleaner.exitStatus >= 2) {
            listener.Message("warning: the HTML cleaner reported errors:");
            std::string_view report = cleaner.report;
            while (!report.empty()) {
                const std::size_t end = report.find('\n');
                const std::string line = OneLine(report.substr(0, end), files_);
                if (!line.empty()) err_ << "  " << line << "\n";
                report =
                    end == std::string_view::npos ? std::string_view() : report.substr(end + 1);
            }
        }
    }

    const ParsedArgs& opt_;
    std::ostream& out_;
    std::ostream& err_;
    const FormatEntry* chosen_ = &kFormats[0];
    std::vector<std::string> files_;
    ConvertPipes pipes_;
    app::BatchOptions batch_;
    app::CodePrintOptions codePrint_;
    bool merge_ = false;
    app::SourceDate sourceDate_;
    std::unique_ptr<engine::TgtCustomDocumentEngine> pagedEngine_;
    std::string output_;
    platform::OutputRun outputRun_;
    int jobs_ = 1;
    syntax::TSyntaxParser parser_;
    std::string scheme_;
    exporting::TDCMemo memo_;
    app::ParallelExport parallel_;
    bool pipesFailed_ = false;
    std::optional<CliListener> listener_;
};

}  // namespace

int ConvertCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedArgs opt = ParseArguments(Command::Convert, args);
    if (!opt.error.empty()) return UsageError(err, Command::Convert, opt.error);
    if (opt.help) {
        out << HelpText(Command::Convert);
        return kExitOk;
    }
    if (opt.Has("--list-formats")) {
        out << FormatList();
        return kExitOk;
    }
    return ConvertRun(opt, out, err).Run();
}

}  // namespace lumetra::cli
