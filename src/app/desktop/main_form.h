#pragma once
// The logic of the desktop main window's Single File commands, without
// widgets: open, save and close with their questions, paste from the
// clipboard, the convert commands (HTML through the cleaner, RTF, and every
// paged format through an engine kept for the program's life), "Save
// Output", "Preview", indentation, and the command-line request.
//
// The window implements IMainView (the two editors, the caption, the busy
// state) and IUserDialogs (questions, messages, file dialogs); tests
// implement both to drive every command without a display. The export and
// indent functions are the ones `lumetra-cli` runs.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/export/batch_export.h"
#include "app/user_messages.h"
#include "engine/document_engine.h"
#include "export/memo.h"

namespace lumetra::app {

// What the output editor holds, which decides its colouring and the filter
// of "Save Output".
enum class OutputKind { Nothing, Html, Cpp };

class IMainView {
  public:
    virtual ~IMainView() = default;

    virtual int ActiveTab() = 0;  // 0 Single File, 1 Multiple Files

    // The input editor's text model, up to date with what it shows.
    virtual exporting::TDCMemo& InputMemo() = 0;
    virtual bool InputEmpty() = 0;
    virtual bool InputModified() = 0;
    // Replaces the text with the file's (not modified afterwards). Throws
    // Error when the file cannot be read; the text is then unchanged.
    virtual void LoadInput(const std::string& path) = 0;
    // Writes the text (not modified afterwards). Throws Error.
    virtual void SaveInput(const std::string& path) = 0;
    // Empties the editor; not modified afterwards.
    virtual void ClearInput() = 0;
    // The clipboard's text at the caret.
    virtual void PasteIntoInput() = 0;

    virtual bool OutputEmpty() = 0;
    virtual OutputKind OutputHolds() = 0;
    // Replaces the output with a file's text or a text, coloured for `kind`.
    virtual void LoadOutput(const std::string& path, OutputKind kind) = 0;  // Error
    virtual void SetOutputText(const std::string& text, OutputKind kind) = 0;
    virtual void SaveOutput(const std::string& path) = 0;  // Error
    virtual void ClearOutput() = 0;

    virtual void SetCaption(const std::string& caption) = 0;
    // The entry chosen in "Indent Configurations", "" when none was chosen.
    virtual std::string ChosenConfiguration() = 0;

    // An external tool runs: the window keeps painting through ToolStep,
    // which is called in every wait step.
    virtual void ToolStarted() = 0;
    virtual void ToolStep() = 0;
    virtual void ToolEnded() = 0;

    // Commands whose work lives elsewhere: the batch export of the Multiple
    // Files list, the indentation of that list, and the print preview.
    virtual void StartBatch(ExportType type) = 0;
    virtual void IndentList(const std::string& configuration) = 0;
    virtual void PrintPreview() = 0;
};

// When the user cannot be asked about unsaved edits (a session that ends
// without leave to ask), they are kept as a new file: `bytes` beside
// `openFile` as "NAME.unsaved" ("NAME.unsaved-2", ... when that is taken)
// or, when there is no open file or its folder does not take it, in
// `fallbackFolder` ("lumetra.unsaved" for a text without a file). Never
// replaces a file. Returns the path written; Error when no folder took it.
std::string KeepUnsavedText(const std::string& bytes, const std::string& openFile,
                            const std::string& fallbackFolder);

class MainForm {
  public:
    // `dataFolder` with or without its trailing '/'.
    MainForm(std::string dataFolder, IMainView& view, IUserDialogs& ui);
    ~MainForm();
    MainForm(const MainForm&) = delete;
    MainForm& operator=(const MainForm&) = delete;

    const std::string& DataFolder() const { return dataFolder_; }
    const std::string& CurrentFileName() const { return currentFileName_; }
    // A command runs that every other command waits for: an external tool
    // (cleaner, formatter), or a batch over the Multiple Files list (it
    // uses the window's engines). Commands given meanwhile do nothing.
    bool Busy() const { return busy_; }

    // ---- file commands ---------------------------------------------------
    void OpenFile();
    // Opens `path` into the input editor as "Open File" does after its
    // dialog (also files dropped on the window and files of a command line);
    // false when it does not exist, the user kept the unsaved edits (see
    // MayDiscardInput), or it cannot be read (with a message).
    bool OpenFileNamed(const std::string& path);
    void SaveFile();
    // "Close File"; false when the user cancelled or saving failed, and
    // nothing was closed.
    bool CloseFile();
    // Asked before anything drops or replaces the input's text (closing the
    // file or the window, opening another file, the end of the session):
    // true when the text has no unsaved edits, or the user saved them (Yes)
    // or let them go (No); false for Cancel and for a save that did not
    // happen, and the edits stay.
    bool MayDiscardInput();
    void PasteFromClipboard();

    // ---- convert commands ------------------------------------------------
    // The command frame of every convert command: the batch on the Multiple
    // Files tab, else the single-file export of `type`.
    void Convert(ExportType type);
    // "Convert": the Default Export Format of Options.ini.
    void ExportSingleFile();
    void SaveOutput();
    void Preview();

    // ---- indentation -----------------------------------------------------
    // With `configuration`, or the chosen one, or the default one when "".
    void Indent(const std::string& configuration = {});

    // ---- command line ----------------------------------------------------
    // `args` without the program name: MODE ACTION FILE.
    void RunCommandLine(const std::vector<std::string>& args);

    // Shows the settings warnings noted since the last call
    // (TakeSettingsWarnings) in one message; the commands that read the
    // settings call it, and so may the window after reading them itself.
    void ShowSettingsWarnings();

    // The engine of a paged format, made on first use; nullptr before.
    engine::TgtCustomDocumentEngine* Engine(ExportType type) const;
    // The engine of a paged format, made now when it is not yet (Error
    // when it cannot be); the batch export shares it with the single file.
    engine::TgtCustomDocumentEngine* EngineFor(ExportType type);

  private:
    void ConvertToHTML();
    void ConvertToRTF();
    void ExportPagedFormat(ExportType type);
    // Saves the input before it is closed: to the open file, or, when there
    // is none, to a file the user names. False when nothing was saved.
    bool SaveBeforeClosing();
    void ShowError(const std::string& title, const std::string& text);
    std::function<void()> Pump();

    std::string dataFolder_;
    IMainView& view_;
    IUserDialogs& ui_;
    std::string currentFileName_;
    bool busy_ = false;
    std::map<ExportType, std::unique_ptr<engine::TgtCustomDocumentEngine>> engines_;
};

}  // namespace lumetra::app
