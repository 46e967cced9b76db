/*
 * Carries out the window's commands through two interfaces. IMainView holds the input and output
 * texts, the tabs and the tool progress, and IUserDialogs asks and informs the user. MainForm
 * keeps the open file's name, a busy flag that makes Convert and Indent return while another run
 * holds it, and the paged export engines, made per format on first use and reused afterwards. On
 * the list tab (1), converting and indenting hand the work to the view's batches; otherwise they
 * work on the input text. Failures arrive as Error and end in a message box, and settings that
 * could not be used are gathered and shown as one "Settings" warning.
 */
#include "app/desktop/main_form.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "app/desktop/command_line.h"
#include "app/desktop/desktop_commands.h"
#include "app/export/html_cleaner.h"
#include "app/export/paged_setup.h"
#include "app/indent/formatter_config.h"
#include "app/indent/indent_config.h"
#include "app/settings.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/shell.h"

namespace lumetra::app {

namespace {

// Marks a command busy for its duration, also when it throws.
class BusyScope {
  public:
    // Sets the flag and tells the view a tool started. The destructor undoes both on any exit, so
    // an exception from the work never leaves later commands turned away.
    BusyScope(bool& busy, IMainView& view) : busy_(busy), view_(view) {
        busy_ = true;
        view_.ToolStarted();
    }
    ~BusyScope() {
        busy_ = false;
        view_.ToolEnded();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    bool& busy_;
    IMainView& view_;
};

// The same for work that shows its own progress (the list's batches): no
// other command starts meanwhile, since the batch uses the window's engines.
class QuietBusyScope {
  public:
    // Only the flag is set; the view gets no ToolStarted or ToolEnded, since the batch shows its
    // own progress.
    explicit QuietBusyScope(bool& busy) : busy_(busy) { busy_ = true; }
    ~QuietBusyScope() { busy_ = false; }
    QuietBusyScope(const QuietBusyScope&) = delete;
    QuietBusyScope& operator=(const QuietBusyScope&) = delete;

  private:
    bool& busy_;
};

// The caption of a command as a message's title: "Convert To PDF".
std::string CommandTitle(std::string_view name) {
    // Falls back to the name itself when no command has it. Every '&' is removed so accelerator
    // marks do not show in the title.
    const CommandEntry* command = FindCommand(name);
    std::string title = command != nullptr ? std::string(command->caption) : std::string(name);
    std::erase(title, '&');
    return title;
}

bool SamePath(const std::string& a, const std::string& b) {
    // With an error code, filesystem::equivalent reports false instead of throwing when a path
    // cannot be examined. So a target that does not exist yet, or an empty path, never matches.
    std::error_code ec;
    return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, ec);
}

// Writes `bytes` to `path` only if no file has that name; false when one
// has. Throws Error for any other failure, leaving nothing behind.
bool WriteIfNew(const std::string& path, const std::string& bytes) {
    // O_EXCL makes creation fail with EEXIST when the name is taken, even by a file created after
    // any earlier check, so an existing file is never overwritten. Mode 0600 gives access to the
    // owner only.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        throw EFCreateError(path, std::strerror(errno));
    }
    size_t done = 0;
    int error = 0;
    // write may take fewer bytes than asked, so the loop resumes at the offset. EINTR retries, and
    // any other error stops the loop.
    while (done < bytes.size() && error == 0) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR) error = errno;
        if (n > 0) done += static_cast<size_t>(n);
    }
    // The data is flushed with fsync before the path is reported. Only the first error met is kept
    // and reported.
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    // The partial file is unlinked before throwing, so no truncated copy stays under the name.
    if (error != 0) {
        ::unlink(path.c_str());
        throw EFCreateError(path, std::strerror(error));
    }
    return true;
}

}  // namespace

// Tries two stems in turn: next to the open file, then in the fallback folder, named after the
// open file or a fixed name. Under each stem it tries the stem itself, then "-2" to "-100": with
// "a.cpp.unsaved" taken, "a.cpp.unsaved-2" is written. Returns the path written; if both stems
// fail, their failures are joined with "; " into one Error.
std::string KeepUnsavedText(const std::string& bytes, const std::string& openFile,
                            const std::string& fallbackFolder) {
    std::vector<std::string> stems;
    const std::string name = std::filesystem::path(openFile).filename().string();
    if (!openFile.empty()) stems.push_back(openFile + ".unsaved");
    stems.push_back(
        platform::JoinPath(fallbackFolder, (name.empty() ? "lumetra" : name) + ".unsaved"));
    std::string problems;
    for (const std::string& stem : stems) {
        try {
            for (int n = 1; n <= 100; ++n) {
                const std::string path = n == 1 ? stem : stem + "-" + std::to_string(n);
                if (WriteIfNew(path, bytes)) return path;
            }
            throw Error("\"" + stem + "\" and 99 names after it are taken");
        } catch (const Error& e) {
            // A failure under one stem, such as an unwritable folder, is recorded and the next
            // stem is tried.
            problems += (problems.empty() ? "" : "; ") + std::string(e.what());
        }
    }
    throw Error("The unsaved text could not be kept: " + problems);
}

MainForm::MainForm(std::string dataFolder, IMainView& view, IUserDialogs& ui)
    : dataFolder_(std::move(dataFolder)), view_(view), ui_(ui) {
    // A trailing '/' is added so data file names can be appended directly; an empty folder stays
    // empty.
    if (!dataFolder_.empty() && dataFolder_.back() != '/') dataFolder_ += '/';
}

MainForm::~MainForm() = default;

void MainForm::ShowError(const std::string& title, const std::string& text) {
    ui_.Show({MessageIcon::Error, title, text});
}

void MainForm::ShowSettingsWarnings() {
    std::string text;
    for (const std::string& warning : TakeSettingsWarnings()) {
        text += (text.empty() ? "" : "\n") + warning;
    }
    if (!text.empty()) ui_.Show({MessageIcon::Warning, "Settings", text});
}

// Hands long work a callback into the view's ToolStep. It captures this, so it must not be kept
// beyond the form's life.
std::function<void()> MainForm::Pump() {
    return [this] { view_.ToolStep(); };
}

// ---- file commands ---------------------------------------------------------

void MainForm::OpenFile() {
    // Opening acts only on the editor tab (0).
    if (view_.ActiveTab() != 0) return;
    const std::optional<std::string> name = ui_.OpenFileName(std::string(kCppFilesFilter));
    if (name) OpenFileNamed(*name);
}

// An empty or missing path returns false without asking anything. Otherwise modified input must
// first be saved or given up, and a cancel there keeps the current text. The name and caption
// change only after the load succeeded.
bool MainForm::OpenFileNamed(const std::string& path) {
    if (path.empty() || !platform::FileExists(path)) return false;
    if (!MayDiscardInput()) return false;
    try {
        view_.LoadInput(path);
    } catch (const Error& e) {
        ShowError("Open File", e.what());
        return false;
    }
    currentFileName_ = path;
    view_.SetCaption(MainCaption(path));
    return true;
}

void MainForm::SaveFile() {
    std::string target;
    // A remembered name that no longer exists on disk counts as no name, so the user is asked for
    // one. A name chosen in the dialog then passes through WithDefaultExtension with ".cpp".
    if (!currentFileName_.empty() && platform::FileExists(currentFileName_)) {
        // The open file keeps its name, extension or not.
        target = currentFileName_;
    } else {
        const std::optional<std::string> name = ui_.SaveFileName(std::string(kCppDocumentsFilter));
        if (!name || name->empty()) return;
        target = WithDefaultExtension(*name, ".cpp");
    }
    try {
        view_.SaveInput(target);
    } catch (const Error& e) {
        ShowError("Save File", e.what());
    }
}

// Unlike SaveFile, it writes to the remembered name even when that file is gone. It returns false
// when the user cancels the dialog or the save fails, and MayDiscardInput then refuses to discard.
bool MainForm::SaveBeforeClosing() {
    std::string target = currentFileName_;
    if (target.empty()) {
        const std::optional<std::string> name = ui_.SaveFileName(std::string(kCppDocumentsFilter));
        if (!name || name->empty()) return false;
        target = WithDefaultExtension(*name, ".cpp");
    }
    try {
        view_.SaveInput(target);
    } catch (const Error& e) {
        ShowError("Save File", e.what());
        return false;
    }
    return true;
}

bool MainForm::MayDiscardInput() {
    if (!view_.InputModified()) return true;
    // Yes proceeds only if the save worked, No discards the changes, and Cancel keeps them.
    switch (ui_.Ask(kSaveModifiedQuestion, true)) {
        case Answer::Yes:
            return SaveBeforeClosing();
        case Answer::No:
            return true;
        case Answer::Cancel:
            break;
    }
    return false;
}

// After clearing both texts, removes a "~preview.html" from the open file's folder if one is
// there. Errors from checking or removing are held in ec and ignored.
bool MainForm::CloseFile() {
    if (!MayDiscardInput()) return false;
    view_.ClearInput();
    view_.ClearOutput();
    if (!currentFileName_.empty()) {
        const std::filesystem::path preview =
            std::filesystem::path(currentFileName_).parent_path() / "~preview.html";
        std::error_code ec;
        if (std::filesystem::is_regular_file(preview, ec)) std::filesystem::remove(preview, ec);
    }
    currentFileName_.clear();
    view_.SetCaption(MainCaption());
    return true;
}

void MainForm::PasteFromClipboard() {
    // The current file is closed only when the input holds text and the user agrees to clear it.
    // Answering No pastes into the existing text.
    if (!view_.InputEmpty() && ui_.Ask(kClearContentQuestion, false) == Answer::Yes) {
        if (!MayDiscardInput()) return;
        CloseFile();
        view_.ClearInput();
    }
    view_.PasteIntoInput();
}

// ---- convert commands ------------------------------------------------------

void MainForm::Convert(ExportType type) {
    // Returns at once while another convert or indent run holds the flag.
    if (busy_) return;
    if (view_.ActiveTab() == 1) {
        // The flag is held only while StartBatch runs, so a command issued meanwhile is ignored.
        QuietBusyScope busy(busy_);
        view_.StartBatch(type);
        return;
    }
    switch (type) {
        case ExportType::HTML:
            ConvertToHTML();
            break;
        case ExportType::RTF:
            ConvertToRTF();
            break;
        default:
            ExportPagedFormat(type);
            break;
    }
}

void MainForm::ExportSingleFile() {
    const Options options(dataFolder_);
    // Format code 0 is used when Options.ini or its general section is missing.
    // ExportTypeOfDefaultFormat maps the code to a type.
    const int code =
        options.FileExists() && options.HasGeneralSection() ? options.DefaultExportFormat() : 0;
    // Warnings from reading the options appear before the export starts.
    ShowSettingsWarnings();
    Convert(ExportTypeOfDefaultFormat(code));
}

void MainForm::ConvertToHTML() {
    if (view_.InputEmpty()) return;
    CleanerOutcome outcome;
    try {
        // The scope ends with the try block, so the busy state is lifted before any message box
        // appears.
        BusyScope busy(busy_, view_);
        outcome = ConvertToHTMLWorkFile(view_.InputMemo(), dataFolder_, Pump());
    } catch (const Error& e) {
        ShowError("Convert To HTML", e.what());
        return;
    }
    const std::string page =
        platform::JoinPath(dataFolder_, std::string(data_files::kHtmlWorkFile));
    // The work file is loaded only when the cleaner both started and wrote its report.
    if (!outcome.started || !outcome.reportSeen) {
        // The page may be half cleaned or not cleaned at all: the output
        // keeps what it showed, and the user hears why.
        const std::string cleaner =
            platform::JoinPath(dataFolder_, std::string(data_files::kCleaner));
        ShowError("Convert To HTML",
                  outcome.started ? "The HTML cleaner \"" + cleaner +
                                        "\" wrote no report in time; the output is left as it was."
                                  : "The HTML cleaner \"" + cleaner +
                                        "\" could not be started; the output is left as it was.");
        return;
    }
    try {
        view_.LoadOutput(page, OutputKind::Html);
    } catch (const Error& e) {
        ShowError("Convert To HTML", e.what());
    }
}

void MainForm::ConvertToRTF() {
    if (view_.InputEmpty()) return;
    const std::optional<std::string> name =
        ui_.SaveFileName(std::string(SaveFilter(ExportType::RTF)));
    if (!name || name->empty()) return;
    const std::string target = WithDefaultExtension(*name, ".rtf");
    // Refuses to overwrite the file being edited. The comparison treats links and different
    // spellings of the same file as equal.
    if (SamePath(target, currentFileName_)) {
        ShowError("Convert To RTF", "\"" + target + "\" is the open file; choose another name.");
        return;
    }
    try {
        view_.InputMemo().SaveToRTFFile(target);
    } catch (const Error& e) {
        ShowError("Convert To RTF", e.what());
    }
}

// Returns the engine already made for the format, or null; it never makes one.
engine::TgtCustomDocumentEngine* MainForm::Engine(ExportType type) const {
    const auto it = engines_.find(type);
    return it == engines_.end() ? nullptr : it->second.get();
}

// Makes a format's engine on first request with default setups and stores it in engines_. The map
// owns the engine; the caller gets a raw pointer that lives as long as the map entry. The three
// spreadsheet formats share one maker, and every other non-PDF format goes to the image maker.
// When a maker returns no engine, its error text is thrown.
engine::TgtCustomDocumentEngine* MainForm::EngineFor(ExportType type) {
    if (auto* made = Engine(type)) return made;
    std::unique_ptr<engine::TgtCustomDocumentEngine> engine;
    std::string error;
    switch (type) {
        case ExportType::PDF: {
            PdfEngineSetup setup = MakePdfEngine(PdfSetup{}, dataFolder_);
            engine = std::move(setup.engine);
            error = setup.error;
            break;
        }
        case ExportType::Excel:
        case ExportType::Lotus:
        case ExportType::QuattroPro: {
            SheetEngineSetup setup = MakeSheetEngine(type, SheetSetup{}, dataFolder_);
            engine = std::move(setup.engine);
            error = setup.error;
            break;
        }
        default: {
            ImageEngineSetup setup = MakeImageEngine(type, ImageSetup{}, dataFolder_);
            engine = std::move(setup.engine);
            error = setup.error;
            break;
        }
    }
    if (!engine) throw Error(error);
    auto* raw = engine.get();
    engines_[type] = std::move(engine);
    return raw;
}

void MainForm::ExportPagedFormat(ExportType type) {
    if (view_.InputEmpty()) return;
    const std::string title = CommandTitle(ConvertCommandName(type));
    const std::optional<std::string> name = ui_.SaveFileName(std::string(SaveFilter(type)));
    if (!name || name->empty()) return;
    try {
        // EngineFor throws when no engine can be made, so the pointer here is never null.
        engine::TgtCustomDocumentEngine& engine = *EngineFor(type);
        // Read again at every export: the Options dialog or another program
        // may have changed them since.
        const Options options(dataFolder_);
        ExportPreparation how;
        how.showSetupDialog = options.ShowSetupDialog();
        how.openAfterCreate = options.OpenAfterExport();
        FittedTextArea area;
        try {
            area = PrepareExport(engine, how, options);
        } catch (const Error&) {
            // The values that could not be used come before the refusal.
            ShowSettingsWarnings();
            throw;
        }
        ShowSettingsWarnings();
        // The format's extension replaces the chosen name's (as the batch
        // and the command line spell it: ".wk1", where the writer says WK1).
        engine.SetFileName(*name);
        // The open-file check below uses this final path, not the name chosen in the dialog.
        const std::string output = engine.FileName() + std::string(OutputExtension(type));
        if (SamePath(output, currentFileName_)) {
            ShowError(title, "\"" + output + "\" is the open file; choose another name.");
            return;
        }
        ExportPaged(view_.InputMemo(), engine, output, dataFolder_, area.area,
                    WorkFiles::DataFolder);
        // Text the engine could not encode is reported as a warning after a finished export, not
        // as an error.
        if (const std::string warning = UnencodableTextWarning(engine); !warning.empty()) {
            ui_.Show({MessageIcon::Warning, title, warning});
        }
    } catch (const Error& e) {
        ShowError(title, e.what());
    }
}

void MainForm::SaveOutput() {
    // An empty output is first filled by converting to HTML. If it is still empty, as with empty
    // input or a failed conversion, nothing is saved.
    if (view_.OutputEmpty()) ConvertToHTML();
    if (view_.OutputEmpty()) return;
    // The output's kind picks both the dialog filter and the default extension: HTML gets ".html"
    // and indented code ".cpp".
    const bool html = view_.OutputHolds() == OutputKind::Html;
    const std::optional<std::string> name =
        ui_.SaveFileName(std::string(html ? kHtmlDocumentsFilter : kCppDocumentsFilter));
    if (!name || name->empty()) return;
    const std::string target = WithDefaultExtension(*name, html ? ".html" : ".cpp");
    if (SamePath(target, currentFileName_)) {
        ShowError("Save Output", "\"" + target + "\" is the open file; choose another name.");
        return;
    }
    try {
        view_.SaveOutput(target);
    } catch (const Error& e) {
        ShowError("Save Output", e.what());
    }
}

void MainForm::Preview() {
    if (view_.OutputEmpty()) return;
    // The HTML is regenerated from the input each time. The work file is handed to the desktop
    // opener only if it exists.
    ConvertToHTML();
    const std::string page =
        platform::JoinPath(dataFolder_, std::string(data_files::kHtmlWorkFile));
    if (platform::FileExists(page)) platform::ShellOpen(page);
}

// ---- indentation -------------------------------------------------------------

void MainForm::Indent(const std::string& configuration) {
    if (busy_) return;
    // An explicit configuration wins over the view's choice, and the store's default fills in when
    // both are empty.
    std::string name = configuration.empty() ? view_.ChosenConfiguration() : configuration;
    const ConfigurationStore store(dataFolder_);
    if (name.empty()) name = store.DefaultName();
    if (view_.ActiveTab() == 1) {
        QuietBusyScope busy(busy_);
        view_.IndentList(name);
        return;
    }
    if (view_.InputEmpty()) return;
    exporting::TDCMemo indented;
    IndentResult result;
    try {
        BusyScope busy(busy_, view_);
        // The indented text goes to a separate memo, so the input stays as it was and the output
        // changes only when the run is Done.
        result = RunCodeIndenter(store, name, view_.InputMemo(), indented, Pump());
    } catch (const Error& e) {
        ShowError("Indent", e.what());
        return;
    }
    if (result.status == IndentResult::Status::Done) {
        // A run that went well may still have refused values of its
        // configuration (the formatter names the file, the section and the
        // value): heard of once each, as any setting that cannot be used.
        std::string_view messages = result.messages;
        // Walks the messages line by line. Only lines naming a configuration are kept as settings
        // warnings, and ShowSettingsWarnings shows them below together with any others.
        while (!messages.empty()) {
            const std::size_t end = messages.find('\n');
            const std::string_view line = messages.substr(0, end);
            if (line.find("configuration \"") != std::string_view::npos) {
                NoteSettingsWarning(std::string(line));
            }
            messages =
                end == std::string_view::npos ? std::string_view() : messages.substr(end + 1);
        }
    }
    ShowSettingsWarnings();
    if (result.status == IndentResult::Status::Done) {
        view_.SetOutputText(indented.Text(), OutputKind::Cpp);
    }
    // A result is described when the run was not Done or left entries in skipped; a run without
    // either shows no box.
    if (result.status != IndentResult::Status::Done || !result.skipped.empty()) {
        ui_.Show(DescribeIndentResult(result));
    }
}

// ---- command line ------------------------------------------------------------

void MainForm::RunCommandLine(const std::vector<std::string>& args) {
    // The first tick after start-up, which read the settings.
    ShowSettingsWarnings();
    const CommandLineRequest request = RecognizeCommandLine(args);
    // A file manager's "Open with" passes the file alone: it is opened, and
    // nothing more (as a request it would have no action and no file).
    if (args.size() == 1 && platform::FileExists(request.Mode)) {
        OpenFileNamed(request.Mode);
        return;
    }
    if (!request.Enabled) return;
    const bool exists = platform::FileExists(request.File);
    // An existing file must open before any action, and a cancelled or failed open ends the
    // handling. A missing file still reaches DecideCommandLineAction with exists false.
    if (exists && !OpenFileNamed(request.File)) return;
    // The action depends on the request, on whether its file exists, and on whether the input is
    // empty after any open.
    switch (DecideCommandLineAction(request, exists, view_.InputEmpty())) {
        case CommandLineAction::Print:
            view_.PrintPreview();
            break;
        case CommandLineAction::Indent:
            Indent();
            break;
        case CommandLineAction::DefaultExport:
            ExportSingleFile();
            break;
        case CommandLineAction::None:
            break;
    }
}

}  // namespace lumetra::app
