#include "gui/wait_dialog.h"

#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "engine/document_engine.h"
#include "platform/error.h"

namespace lumetra::gui {

TWaitDlg::TWaitDlg(std::vector<std::string> list, app::BatchOptions options,
                   syntax::TSyntaxParser& parser, QWidget* parent)
    : QDialog(parent), list_(std::move(list)), options_(std::move(options)) {
    setObjectName("WaitDlg");
    setWindowTitle(tr("Exporting Files..."));
    app::ConfigureBatchEditor(memo_, parser);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(tr("Current File :"), this), 0, 0);
    labelFile_ = new QLabel(this);
    labelFile_->setObjectName("Label_File");
    labelFile_->setMinimumWidth(360);
    labelFile_->setTextFormat(Qt::PlainText);
    layout->addWidget(labelFile_, 0, 1);
    layout->addWidget(new QLabel(tr("Files Exported:"), this), 1, 0);
    labelCount_ = new QLabel(QStringLiteral("0"), this);
    labelCount_->setObjectName("Label_Count");
    layout->addWidget(labelCount_, 1, 1);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("ProgressBar");
    bar_->setRange(0, static_cast<int>(list_.size()));
    bar_->setValue(0);
    layout->addWidget(bar_, 2, 0, 1, 2);
    cancelBtn_ = new QPushButton(tr("&Stop"), this);
    cancelBtn_->setObjectName("CancelBtn");
    cancelBtn_->setDefault(true);
    connect(cancelBtn_, &QPushButton::clicked, this, &TWaitDlg::Stop);
    layout->addWidget(cancelBtn_, 3, 0, 1, 2, Qt::AlignHCenter);
    setFixedSize(sizeHint());
}

void TWaitDlg::Stop() {
    stopped_ = true;
    cancelBtn_->setEnabled(false);
}

// Escape and the close box stop the batch too rather than leave it running
// behind a closed dialog; the dialog closes when the batch has ended.
app::BatchResult TWaitDlg::Run() {
    QTimer::singleShot(1, this, [this] {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        ExportFiles();
        QApplication::restoreOverrideCursor();
        accept();
    });
    connect(this, &QDialog::rejected, this, &TWaitDlg::Stop);
    exec();
    return result_;
}

void TWaitDlg::ExportFiles() {
    // A long file takes seconds: the window paints and hears "&Stop" after
    // every page too (now and then, so short pages cost nothing). The
    // engine is the window's; it gets its own handler back afterwards.
    engine::TgtCustomDocumentEngine* engine = options_.pagedEngine;
    engine::TgtCustomDocumentEngine::TgtNotifyEvent previous;
    if (engine != nullptr) {
        previous = engine->OnAfterEndPage;
        sincePump_.start();
        engine->OnAfterEndPage = [this](engine::TgtCustomDocumentEngine&) {
            if (sincePump_.elapsed() < kPumpIntervalMs) return;
            QCoreApplication::processEvents();
            sincePump_.start();
        };
    }
    struct Restore {
        engine::TgtCustomDocumentEngine* engine;
        engine::TgtCustomDocumentEngine::TgtNotifyEvent& previous;
        ~Restore() {
            if (engine != nullptr) engine->OnAfterEndPage = std::move(previous);
        }
    } restore{engine, previous};
    try {
        result_ = app::ExportFiles(list_, memo_, options_, *this);
    } catch (const lumetra::Error& e) {
        error_ = e.what();
    }
}

void TWaitDlg::FileStarted(const std::string& source) {
    labelFile_->setText(QString::fromStdString(source));
}

void TWaitDlg::FileExported(int position, const std::string&, const std::string&) {
    labelCount_->setText(QString::number(position));
    bar_->setValue(position);
    emit FileDone(position);
}

void TWaitDlg::FileFailedWith(const std::string& source, const app::BatchFailure& failure) {
    // The engines' own text names no file; the file and the system's reason
    // say what happened.
    if (!failure.path.empty() && !failure.reason.empty()) {
        failures_.emplace_back(source,
                               "cannot write \"" + failure.path + "\": " + failure.reason);
        return;
    }
    failures_.emplace_back(source, failure.message);
}

void TWaitDlg::ProcessMessages() {
    QCoreApplication::processEvents();
    sincePump_.start();
}

}  // namespace lumetra::gui
