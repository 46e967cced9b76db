#pragma once
// The engine's windows, which the desktop front end supplies: the setup
// dialogs shown before a document begins, and the error box.
//
// The engine knows no toolkit. A setup dialog is a TgtBaseDlg; the desktop
// registers a factory per dialog class name (the name an engine reports in
// SetupDialogClass(), e.g. "TgtPDFEngineDlg"). An engine whose dialog class
// is not registered, or a process where nothing is registered at all (the
// command-line front end, tests), behaves as if the user had chosen OK.
// Registrations are process-wide and meant to be made once at start-up, on
// the thread that runs the engines.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/types.h"

namespace lumetra::engine {

class TgtCustomDocumentEngine;

// A modal setup dialog editing one engine. Showing copies the engine's
// settings into the controls; OK copies them back, Cancel copies nothing.
class TgtBaseDlg {
  public:
    virtual ~TgtBaseDlg() = default;

    // The engine being edited, or nullptr to detach it.
    void SetEngine(TgtCustomDocumentEngine* engine) { engine_ = engine; }
    TgtCustomDocumentEngine* Engine() const { return engine_; }

    // Shows the dialog modally; mrOk or mrCancel (closing the window is
    // mrCancel).
    virtual TModalResult ShowModal() = 0;

  private:
    TgtCustomDocumentEngine* engine_ = nullptr;
};

using SetupDialogFactory = std::function<std::unique_ptr<TgtBaseDlg>()>;

// Registers (or, with an empty factory, removes) the dialog of a class name.
void RegisterSetupDialog(const std::string& dialogClass, SetupDialogFactory factory);
// A new dialog of that class, or nullptr when none is registered.
std::unique_ptr<TgtBaseDlg> CreateSetupDialog(std::string_view dialogClass);

// Shows an error message with an OK button. Without a presenter the message
// goes nowhere (there is no one to show it to).
using ErrorBoxPresenter = std::function<void(const std::string& message)>;
// Installs the presenter; returns the previous one.
ErrorBoxPresenter SetErrorBoxPresenter(ErrorBoxPresenter presenter);
void ShowErrorBox(const std::string& message);

}  // namespace lumetra::engine
