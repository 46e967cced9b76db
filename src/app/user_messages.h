#pragma once
// Messages the application logic shows to the user through the front end
// that drives it: message boxes in the desktop program, standard error in
// the command line, a script in tests. The file dialogs go the same way.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumetra::app {

enum class MessageIcon { Information, Warning, Question, Error };

enum class Answer { Yes, No, Cancel };

struct UserMessage {
    MessageIcon icon = MessageIcon::Information;
    std::string title;
    std::string text;
};

class IUserDialogs {
  public:
    virtual ~IUserDialogs() = default;
    virtual void Show(const UserMessage& message) = 0;
    // Yes and No (No is the default), or Yes, No and Cancel with `withCancel`.
    virtual Answer Ask(const UserMessage& question, bool withCancel) = 0;

    // File dialogs. `filter` is "Description|*.a;*.b|All Files (*.*)|*.*".
    // The open dialog accepts only an existing file; the save dialog asks
    // before it replaces one. nullopt when cancelled; a front end without
    // file dialogs cancels.
    virtual std::optional<std::string> OpenFileName(const std::string& filter) {
        (void)filter;
        return std::nullopt;
    }
    // The open dialog with multi-selection: the chosen files, none when
    // cancelled. A front end without one offers the single-file dialog.
    virtual std::vector<std::string> OpenFileNames(const std::string& filter) {
        std::optional<std::string> one = OpenFileName(filter);
        if (!one) return {};
        return {std::move(*one)};
    }
    virtual std::optional<std::string> SaveFileName(const std::string& filter) {
        (void)filter;
        return std::nullopt;
    }
};

}  // namespace lumetra::app
