#pragma once
// SIGTERM, SIGHUP and SIGINT as a Qt signal, so that the desktop program
// closes as its window's close does (the question about unsaved edits, the
// settings written, the single-instance socket removed) instead of dying
// where it stands.
//
// The C handler only writes the signal's number into a pipe (write is
// async-signal-safe); the event loop reads the pipe and emits Received. One
// object per process; it restores the default actions when it goes. Child
// processes get the default actions back when they run their program.

#include <QObject>

class QSocketNotifier;

namespace lumetra::gui {

class TerminationSignals : public QObject {
    Q_OBJECT

  public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the pipe could not be made: the signals then keep their
    // default actions.
    bool Active() const { return notifier_ != nullptr; }

  signals:
    void Received(int signal);

  private:
    void Drain();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace lumetra::gui
