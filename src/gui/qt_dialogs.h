#pragma once
// The application's questions, messages and file dialogs as Qt shows them.

#include <QString>

#include "app/user_messages.h"

class QWidget;

namespace lumetra::gui {

// "C++ Files (*.cpp;*.h)|*.cpp;*.h|All Files (*.*)|*.*" in Qt's form:
// "C++ Files (*.cpp *.h);;All Files (*)".
QString QtFileFilter(const std::string& filter);

class QtUserDialogs final : public app::IUserDialogs {
  public:
    // Dialogs are centred on `parent` (borrowed, may be null).
    explicit QtUserDialogs(QWidget* parent) : parent_(parent) {}

    void Show(const app::UserMessage& message) override;
    app::Answer Ask(const app::UserMessage& question, bool withCancel) override;
    std::optional<std::string> OpenFileName(const std::string& filter) override;
    std::vector<std::string> OpenFileNames(const std::string& filter) override;
    std::optional<std::string> SaveFileName(const std::string& filter) override;

  private:
    QWidget* parent_;
};

}  // namespace lumetra::gui
