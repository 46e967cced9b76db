#pragma once
// Messages the application logic shows to the user through the front end
// that drives it: message boxes in the desktop program, standard error in
// the command line, a script in tests.

#include <string>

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
};

}  // namespace lumetra::app
