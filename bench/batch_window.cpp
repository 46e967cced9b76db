// The desktop program's batch export under Qt's offscreen platform: the
// sources listed on the Multiple Files tab and converted to PDF behind the
// batch dialog, as a user runs it. Prints the files per second and the
// window's longest pause: the longest gap between two ticks of a 1 ms timer
// while the batch runs (how long the window could not paint or hear "Stop").
//
// The window works on a copy of DATA-FOLDER; the PDFs are written next to
// the sources, so give it copies.
//
// Usage: batch_window DATA-FOLDER SOURCE...

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/user_messages.h"
#include "gui/main_window.h"

namespace {

// Messages go to standard error; questions are answered No; no file dialog
// is ever wanted.
class ConsoleDialogs final : public lumetra::app::IUserDialogs {
  public:
    void Show(const lumetra::app::UserMessage& message) override {
        std::fprintf(stderr, "batch_window: %s: %s\n", message.title.c_str(), message.text.c_str());
        ++messages;
    }
    lumetra::app::Answer Ask(const lumetra::app::UserMessage&, bool) override {
        return lumetra::app::Answer::No;
    }
    std::optional<std::string> OpenFileName(const std::string&) override { return std::nullopt; }
    std::optional<std::string> SaveFileName(const std::string&) override { return std::nullopt; }
    int messages = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: batch_window DATA-FOLDER SOURCE...\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path data =
        fs::temp_directory_path() /
        ("lumetra-batch-bench-" + std::to_string(QCoreApplication::applicationPid()));
    fs::remove_all(data);
    fs::copy(argv[1], data, fs::copy_options::recursive);
    std::vector<std::string> sources(argv + 2, argv + argc);

    int status = 0;
    {
        ConsoleDialogs dialogs;
        lumetra::gui::TMainForm window({data.string(), {}, &dialogs, nullptr});
        window.show();
        window.AddFilesToList(sources);
        window.findChild<QTabWidget*>("cxPageControl")->setCurrentIndex(1);
        QCoreApplication::processEvents();

        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        tick.start();
        window.findChild<QAction*>("ConvertToPDF")->trigger();
        const qint64 total = clock.nsecsElapsed();
        tick.stop();
        longest = std::max(longest, total - last);

        // The PDFs now beside the sources (give the sources a folder of
        // their own).
        std::vector<fs::path> folders;
        for (const std::string& source : sources) folders.push_back(fs::path(source).parent_path());
        std::sort(folders.begin(), folders.end());
        folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
        int written = 0;
        for (const fs::path& folder : folders) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                if (entry.path().extension() == ".pdf") ++written;
            }
        }
        const double seconds = static_cast<double>(total) / 1e9;
        std::printf(
            "%zu files listed, %d PDFs written in %.2f s: %.1f files/s; "
            "longest pause of the window %.0f ms\n",
            sources.size(), written, seconds, static_cast<double>(written) / seconds,
            static_cast<double>(longest) / 1e6);
        if (written != static_cast<int>(sources.size()) || dialogs.messages != 0) status = 1;
    }
    fs::remove_all(data);
    return status;
}
