#pragma once
// TWaitDlg: runs a batch export over the Multiple Files list. It shows the
// file being exported and how far the batch has come, and "&Stop" ends the
// batch after the file in progress. The batch runs on the user-interface
// thread; pending events are processed after each file and, within a long
// file, every few pages, so the window keeps painting and the button is
// heard.

#include <QDialog>
#include <QElapsedTimer>
#include <string>
#include <vector>

#include "app/export/batch_export.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace lumetra::gui {

class TWaitDlg : public QDialog, private app::IBatchListener {
    Q_OBJECT

  public:
    TWaitDlg(std::vector<std::string> list, app::BatchOptions options,
             syntax::TSyntaxParser& parser, QWidget* parent);

    // Shows the dialog modally and runs the batch from its first timer tick;
    // the dialog closes when the batch ends.
    app::BatchResult Run();
    bool IsStopped() const { return stopped_; }
    // Error raised by the batch as a whole (an engine that cannot be made),
    // "" when none.
    const std::string& Error() const { return error_; }
    // Each entry that could not be exported: the source and why.
    const std::vector<std::pair<std::string, std::string>>& Failures() const { return failures_; }

  signals:
    // An entry was written; `position` is its 1-based place in the list.
    void FileDone(int position);

  public slots:
    void Stop();

  private:
    void ExportFiles();
    void FileStarted(const std::string& source) override;
    void FileExported(int position, const std::string& source, const std::string& output) override;
    void FileFailedWith(const std::string& source, const app::BatchFailure& failure) override;
    void ProcessMessages() override;
    bool Stopped() override { return stopped_; }

    std::vector<std::string> list_;
    app::BatchOptions options_;
    exporting::TDCMemo memo_;
    QLabel* labelFile_ = nullptr;
    QLabel* labelCount_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancelBtn_ = nullptr;
    bool stopped_ = false;
    app::BatchResult result_;
    std::string error_;
    std::vector<std::pair<std::string, std::string>> failures_;
    // Since events were last processed; within a file they are processed
    // when this is older than the interval.
    static constexpr qint64 kPumpIntervalMs = 40;
    QElapsedTimer sincePump_;
};

}  // namespace lumetra::gui
