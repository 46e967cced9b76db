/*
 * Exports a batch of files on several threads while the listener hears each file's events in input
 * order, as a single-threaded batch would tell them. Run makes one set of worker parts per extra
 * thread; each thread then takes the next unclaimed file index from a shared counter and exports
 * that one file into a Recorder. Finished outcomes are stored under a mutex, and the calling
 * thread waits for them one index at a time, replays their events to the real listener and adds up
 * the results. Only after every thread is joined does it rethrow the first worker exception and
 * run the page cleaner once.
 */
#include "app/export/parallel_convert.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <variant>

#include "app/export/page_cleaner.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/paths.h"

namespace lumetra::app {

namespace {

// What the batch told a listener about one file, to be told again later.
struct Started {
    std::string source;
};
struct Exported {
    std::string source, output;
};
struct Skipped {
    std::string source;
    app::IBatchListener::Skip why;
};
struct Failed {
    std::string source;
    app::BatchFailure failure;
    std::string target;  // the worker's engine's output at the time
};
struct Warned {
    std::string source, message;
};
using Event = std::variant<Started, Exported, Skipped, Failed, Warned>;

// Records the events of one worker's current file.
class Recorder final : public app::IBatchListener {
  public:
    // The engine may be null; failures then record an empty target.
    explicit Recorder(const engine::TgtCustomDocumentEngine* engine) : engine_(engine) {}

    void FileStarted(const std::string& source) override { events.push_back(Started{source}); }
    void FileExported(int, const std::string& source, const std::string& output) override {
        events.push_back(Exported{source, output});
    }
    void FileSkipped(const std::string& source, Skip why) override {
        events.push_back(Skipped{source, why});
    }
    void FileFailedWith(const std::string& source, const app::BatchFailure& failure) override {
        // The output path is read now because the worker's engine moves on to its next file before
        // this event is replayed.
        events.push_back(
            Failed{source, failure, engine_ != nullptr ? engine_->OutputFilePath() : ""});
    }
    void FileWarned(const std::string& source, const std::string& message) override {
        events.push_back(Warned{source, message});
    }

    std::vector<Event> events;

  private:
    const engine::TgtCustomDocumentEngine* engine_;
};

// One file's outcome, kept until its turn comes.
struct Outcome {
    bool done = false;
    std::vector<Event> events;
    app::BatchResult result;
};

}  // namespace

int AvailableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the CPUs this process may run on. When the affinity call fails, it falls back to the
    // hardware's thread count. Both paths give at least 1.
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

app::BatchResult ParallelExport::Run(const std::vector<std::string>& files,
                                     exporting::TDCMemo& memo, const app::BatchOptions& options,
                                     app::IBatchListener& listener, int jobs,
                                     const std::function<WorkerParts()>& makeWorker) {
    // There are never more workers than files. For example, jobs 8 with 3 files gives 3 workers.
    // No files, or jobs below 1, give 1 worker, which runs the plain sequential batch with the
    // caller's listener.
    const int workers =
        std::clamp(jobs, 1, static_cast<int>(std::max<std::size_t>(files.size(), 1)));
    if (workers == 1) return app::ExportFiles(files, memo, options, listener);

    // Every worker's parts, made here before any thread starts: building
    // them touches process-wide registries.
    std::vector<WorkerParts> extra;
    for (int i = 1; i < workers; ++i) extra.push_back(makeWorker());
    struct Worker {
        exporting::TDCMemo* memo;
        app::BatchOptions options;
    };
    std::vector<Worker> crew;
    app::BatchOptions perFile = options;
    // The cleaner runs once over every page at the end, as in one batch.
    perFile.clean = false;
    // The first worker reuses the caller's memo and engine; each extra worker gets the memo and
    // engine made for it.
    crew.push_back({&memo, perFile});
    // Pages are reported as whole files are: a worker's page count would
    // not be the progress line's.
    if (perFile.pagedEngine != nullptr) crew.front().options.pagedEngine->OnAfterEndPage = nullptr;
    for (WorkerParts& parts : extra) {
        app::BatchOptions own = perFile;
        own.pagedEngine = parts.engine.get();
        crew.push_back({parts.memo.get(), std::move(own)});
    }

    std::vector<Outcome> outcomes(files.size());
    std::mutex mutex;
    std::condition_variable changed;
    // The shared claim counter: each fetch hands out a distinct index, so each file is exported by
    // one worker only.
    std::atomic<std::size_t> next{0};
    std::exception_ptr thrown;
    std::vector<std::thread> threads;
    for (Worker& worker : crew) {
        // A system out of threads gets the work done by fewer workers.
        try {
            threads.emplace_back([&, w = &worker] {
                for (std::size_t i = next++; i < files.size(); i = next++) {
                    Recorder recorder(w->options.pagedEngine);
                    Outcome outcome;
                    try {
                        outcome.result =
                            app::ExportFiles({files[i]}, *w->memo, w->options, recorder);
                    } catch (...) {
                        const std::lock_guard lock(mutex);
                        // Only the first exception is kept. The worker goes on with further files,
                        // and the exception is rethrown after all threads are joined.
                        if (!thrown) thrown = std::current_exception();
                    }
                    outcome.events = std::move(recorder.events);
                    // This is set even when the export threw, so the replay loop never waits
                    // forever on that file.
                    outcome.done = true;
                    {
                        const std::lock_guard lock(mutex);
                        outcomes[i] = std::move(outcome);
                    }
                    // Only the calling thread waits on this, so waking one is enough.
                    changed.notify_one();
                }
            });
        } catch (const std::system_error&) {
            break;
        }
    }
    // If not even one thread could start, the whole batch runs sequentially with the original
    // options, cleaning included.
    if (threads.empty()) return app::ExportFiles(files, memo, options, listener);

    // The events of each file in input order, as soon as it and every file
    // before it are done.
    app::BatchResult result;
    for (std::size_t i = 0; i < files.size(); ++i) {
        Outcome outcome;
        {
            std::unique_lock lock(mutex);
            // Waits for file i specifically, so a later file that finishes early is held until
            // every earlier one has been replayed.
            changed.wait(lock, [&] { return outcomes[i].done; });
            outcome = std::move(outcomes[i]);
        }
        for (const Event& event : outcome.events) {
            if (const auto* e = std::get_if<Started>(&event)) {
                listener.FileStarted(e->source);
            } else if (const auto* x = std::get_if<Exported>(&event)) {
                // The number passed is the file's position in the input, not the count from the
                // worker's single-file batch.
                listener.FileExported(static_cast<int>(i) + 1, x->source, x->output);
            } else if (const auto* s = std::get_if<Skipped>(&event)) {
                listener.FileSkipped(s->source, s->why);
            } else if (const auto* f = std::get_if<Failed>(&event)) {
                // While the failure is replayed, replaying_ and replayedTarget_ hold the worker's
                // output path recorded at failure time; both are reset right after the call.
                replaying_ = true;
                replayedTarget_ = f->target;
                listener.FileFailedWith(f->source, f->failure);
                replaying_ = false;
                replayedTarget_.clear();
            } else if (const auto* w = std::get_if<Warned>(&event)) {
                listener.FileWarned(w->source, w->message);
            }
        }
        result.exported += outcome.result.exported;
        result.skipped += outcome.result.skipped;
        result.failed += outcome.result.failed;
        result.written.insert(result.written.end(), outcome.result.written.begin(),
                              outcome.result.written.end());
    }
    // Every outcome has been consumed by now, so the joins only wait for the workers to leave
    // their loops.
    for (std::thread& t : threads) t.join();
    // When a worker threw, the caller sees the exception only after all events have been replayed,
    // and the cleaning below does not run.
    if (thrown) std::rethrow_exception(thrown);

    // Cleaning runs once over the combined results, with the caller's options, where clean is
    // still as asked.
    app::CleanBatchPages(options, listener, result);
    return result;
}

}  // namespace lumetra::app
