#pragma once
// One desktop program per user: a second start hands its command line to
// the running one (through a local socket) and ends; the running window
// then carries the request out.

#include <QObject>
#include <QStringList>
#include <string>

class QLocalServer;

namespace lumetra::gui {

// The socket name for the current user and data folder: set-ups kept in
// different data folders run side by side.
QString DefaultInstanceName(const std::string& dataFolder);

class SingleInstance : public QObject {
    Q_OBJECT

  public:
    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Gives `args` to a running instance; true when one took them (this
    // process should then end). A socket of the name that nobody listens
    // on (left by an instance that was killed) or that another user listens
    // on takes nothing.
    bool HandOver(const QStringList& args, int timeoutMs = 3000);
    // Becomes the running instance. A socket left by an instance that ended
    // without closing it is replaced. False when listening fails (the
    // program then runs on its own). Later starts of other users are
    // refused. The socket file goes with this object.
    bool Listen();

  signals:
    // A later start's command line (without its program name).
    void Received(const QStringList& args);

  private:
    void Accept();

    QString name_;
    QLocalServer* server_ = nullptr;
};

}  // namespace lumetra::gui
