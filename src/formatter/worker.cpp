/*
 * Runs one formatting task in a forked child and gets its result back over a pipe. FormatInWorker
 * makes the pipe and forks. The child, in RunWorker, runs the task and writes tagged,
 * length-prefixed records: the counts, then each warning, then the text, or a single error record.
 * It then leaves with _exit. The parent reads the pipe without blocking, checks the child's
 * resident memory between reads and kills it past the limit, then reaps it and decodes the
 * records. The result is the text from a child that exited with status 0, or an EFormatError
 * naming the memory limit, the signal, the child's own error or the missing result.
 */
#include "formatter/worker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <sstream>

#include "platform/process.h"

namespace lumetra::formatter {

namespace {

// The poll timeout: the parent wakes at least this often to check the child's memory, even when
// the child writes nothing. Between two checks the child can grow beyond the limit.
constexpr int kWatchMs = 20;

// What the child hands back: records of a tag byte, an 8-byte length and
// the bytes.
enum Tag : char {
    kText = 't',
    kError = 'e',
    kWarning = 'w',
    kCounts = 'n',
};

// Loops because a pipe write can take only part of the buffer, and retries when a signal
// interrupts it. A write that stores nothing or fails makes the whole send fail.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteRecord(int fd, Tag tag, std::string_view bytes) {
    std::array<char, 9> head{};
    head[0] = tag;
    std::uint64_t size = bytes.size();
    // The length is stored little-endian in bytes 1 to 8. For 300 bytes, head[1] is 44 and head[2]
    // is 1, because 300 = 256 + 44.
    for (size_t i = 1; i < head.size(); ++i, size >>= 8) head[i] = static_cast<char>(size & 0xff);
    return WriteAll(fd, head.data(), head.size()) && WriteAll(fd, bytes.data(), bytes.size());
}

// In the child: format, send, and leave without running anything of the
// parent's (no exit handlers, no flushing of its buffers).
[[noreturn]] void RunWorker(int out, pid_t parent, const WorkerTask& task) {
    // Gone with the formatter, however it ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, the child already has a new parent and the
    // death signal would never come, so the child leaves at once.
    if (::getppid() != parent) ::_exit(1);
    // The formatter blocks its run's signals for a thread of its own, which
    // the child does not have: unblocked, a signal to the group ends it at
    // once. A parent that stopped reading ends it too.
    struct sigaction deflt {};
    deflt.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &deflt, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    // The exit status is 0 only when every record was fully written. The parent accepts the text
    // only from a child that exited with 0.
    bool sent = false;
    try {
        FormatReport report;
        const std::string text = task(report);
        std::ostringstream counts;
        // Space-separated, so the parent can read the four numbers back with >> in the same order.
        counts << report.pieces << ' ' << report.wholeFileRuns << ' ' << report.largestPieceRuns
               << ' ' << report.work;
        sent = WriteRecord(out, kCounts, counts.str());
        // Once one write has failed, the && skips all later writes.
        for (const std::string& w : report.warnings) sent = sent && WriteRecord(out, kWarning, w);
        sent = sent && WriteRecord(out, kText, text);
    } catch (const std::exception& e) {
        sent = WriteRecord(out, kError, e.what());
    } catch (...) {
        sent = WriteRecord(out, kError, "an unknown error");
    }
    ::_exit(sent ? 0 : 1);
}

// Rounds up to whole mebibytes: 1 byte gives "1 MiB", and 1<<30 gives "1024 MiB".
std::string Mebibytes(std::uint64_t bytes) {
    return std::to_string((bytes + (std::uint64_t{1} << 20) - 1) >> 20) + " MiB";
}

std::string SignalText(int signal) {
    // Either lookup can return null for a number it does not know; that part is then left out of
    // the text.
    const char* name = ::sigabbrev_np(signal);
    const char* what = ::sigdescr_np(signal);
    return "signal " + std::to_string(signal) +
           (name != nullptr ? std::string(", SIG") + name : std::string()) +
           (what != nullptr ? std::string(": ") + what : std::string());
}

}  // namespace

std::optional<std::uint64_t> ParseSize(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Needs leading digits. A lone "K", a sign or an empty text gives nothing, and so does a
    // number too large for 64 bits.
    if (ec != std::errc() || end == text.data()) return std::nullopt;
    std::string_view unit(end, static_cast<size_t>(text.data() + text.size() - end));
    int shift = 0;
    if (unit == "K" || unit == "k") {
        shift = 10;
    } else if (unit == "M" || unit == "m") {
        shift = 20;
    } else if (unit == "G" || unit == "g") {
        shift = 30;
    } else if (!unit.empty()) {
        return std::nullopt;
    }
    // Refuses 0, and any value whose shift would lose high bits. "512K" gives 512 << 10 = 524288.
    if (value == 0 || value > (UINT64_MAX >> shift)) return std::nullopt;
    return value << shift;
}

std::string FormatInWorker(const CodeFormatter& formatter, std::string_view code,
                           const std::string& fileName, FormatReport* report,
                           const WorkerLimits& limits) {
    // The lambda holds references, which stay valid in the child because fork copies the parent's
    // memory.
    return FormatInWorker([&](FormatReport& r) { return formatter.Format(code, fileName, &r); },
                          report, limits);
}

std::string FormatInWorker(const WorkerTask& task, FormatReport* report,
                           const WorkerLimits& limits) {
    std::array<int, 2> fds{-1, -1};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        throw EFormatError(std::string("cannot start formatting it: ") + std::strerror(errno));
    }
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        RunWorker(fds[1], parent, task);
    }
    ::close(fds[1]);
    if (child < 0) {
        const int err = errno;
        ::close(fds[0]);
        throw EFormatError(std::string("cannot start formatting it: ") + std::strerror(err));
    }
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);

    std::string received;
    bool overLimit = false;
    std::array<char, 65536> buffer{};
    for (bool open = true; open;) {
        pollfd p{fds[0], POLLIN, 0};
        ::poll(&p, 1, kWatchMs);
        // Drains everything available, because poll may have returned on its timeout or on data.
        for (;;) {
            const ssize_t n = ::read(fds[0], buffer.data(), buffer.size());
            if (n > 0) {
                received.append(buffer.data(), static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // End of file, or a read error other than "nothing yet", ends the loop. EAGAIN only
            // waits for the next poll.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) open = false;
            break;
        }
        // The child is killed at most once. Reading continues until its pipe end closes, so
        // whatever it wrote before is still collected.
        if (open && !overLimit && platform::ResidentBytes(child) > limits.maxResidentBytes) {
            ::kill(child, SIGKILL);
            overLimit = true;
        }
    }
    ::close(fds[0]);
    int status = 0;
    // Reaps the child, retrying when a signal interrupts the wait, so no zombie is left and the
    // exit status is known.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    // Checked before the signal: a child killed at the limit died of SIGKILL, but the reason given
    // is the memory.
    if (overLimit) {
        throw EFormatError("formatting it took more than " + Mebibytes(limits.maxResidentBytes) +
                           " of memory, the formatter's limit");
    }
    if (WIFSIGNALED(status)) {
        throw EFormatError("the formatter crashed on it (" + SignalText(WTERMSIG(status)) + ")");
    }
    FormatReport local;
    FormatReport& r = report != nullptr ? *report : local;
    // Cleared first, so a caller's report never keeps values from an earlier file.
    r = FormatReport{};
    size_t pos = 0;
    while (received.size() - pos >= 9) {
        const char tag = received[pos];
        std::uint64_t size = 0;
        for (int i = 8; i >= 1; --i) {
            size = (size << 8) | static_cast<unsigned char>(received[pos + static_cast<size_t>(i)]);
        }
        pos += 9;
        // A record cut short, for example by a kill, stops decoding. The result is then whatever
        // the complete records before it gave.
        if (size > received.size() - pos) break;
        std::string bytes = received.substr(pos, size);
        pos += size;
        switch (tag) {
            case kText:
                // The counts and warnings come before the text in the stream, so r already holds
                // them when the text is returned.
                if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return bytes;
                break;
            case kError:
                throw EFormatError(bytes);
            case kWarning:
                r.warnings.push_back(std::move(bytes));
                break;
            case kCounts: {
                std::istringstream counts(bytes);
                counts >> r.pieces >> r.wholeFileRuns >> r.largestPieceRuns >> r.work;
                break;
            }
            // Unknown tags are skipped; their length has already been stepped over.
            default:
                break;
        }
    }
    // No text: a build with AddressSanitizer reports a crash and exits
    // with a status instead of dying of the signal.
    throw EFormatError("the formatter stopped on it without a result (exit status " +
                       std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
}

}  // namespace lumetra::formatter
