/*
 * Keeps two process-wide registries behind function-local statics. One maps a dialog class name to
 * its factory, for CreateSetupDialog. The other is the single error-box presenter, which
 * ShowErrorBox calls only when one is installed.
 */
#include "engine/dialogs.h"

#include <map>
#include <utility>

namespace lumetra::engine {

namespace {

// std::less<> lets find take a string_view without building a std::string.
std::map<std::string, SetupDialogFactory, std::less<>>& Factories() {
    static std::map<std::string, SetupDialogFactory, std::less<>> factories;
    return factories;
}

ErrorBoxPresenter& Presenter() {
    static ErrorBoxPresenter presenter;
    return presenter;
}

}  // namespace

void RegisterSetupDialog(const std::string& dialogClass, SetupDialogFactory factory) {
    if (factory) {
        // Registering a name again replaces its earlier factory.
        Factories()[dialogClass] = std::move(factory);
    } else {
        Factories().erase(dialogClass);
    }
}

std::unique_ptr<TgtBaseDlg> CreateSetupDialog(std::string_view dialogClass) {
    const auto& factories = Factories();
    const auto it = factories.find(dialogClass);
    // An unregistered name gives nullptr without calling anything.
    if (it == factories.end()) return nullptr;
    return it->second();
}

ErrorBoxPresenter SetErrorBoxPresenter(ErrorBoxPresenter presenter) {
    return std::exchange(Presenter(), std::move(presenter));
}

void ShowErrorBox(const std::string& message) {
    if (Presenter()) Presenter()(message);
}

}  // namespace lumetra::engine
