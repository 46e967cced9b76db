// The desktop program as a process: SIGTERM, SIGHUP and SIGINT end it as
// closing its window does (settings written, its single-instance socket
// removed), and no socket left in $TMPDIR stops a later start, neither one a
// killed instance left nor one of another user.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "run_cli.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace lumetra::gui {
namespace {

namespace fs = std::filesystem;

// Waits up to `seconds` for `done`; a bound against hanging, not a timing.
bool WaitFor(const std::function<bool()>& done, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class Process {
  public:
    Process(const std::string& exe, const std::vector<std::string>& args,
            const std::vector<std::string>& env, const std::string& log) {
        lumetra::testing::ProgramSpec spec;
        spec.exe = exe;
        spec.args = args;
        spec.env = env;
        spec.output = log;
        spec.append = true;
        spec.errorToOutput = true;
        pid_ = lumetra::testing::StartProgram(spec);
    }
    ~Process() {
        if (Running()) {
            ::kill(pid_, SIGKILL);
            Wait(60);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return pid_ > 0; }
    void Signal(int s) const { ::kill(pid_, s); }
    bool Running() {
        if (pid_ <= 0 || status_ >= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
        status_ = status;
        return false;
    }
    // The wait status once it ended within `seconds`; -1 otherwise.
    int Wait(int seconds = 60) {
        WaitFor([this] { return !Running(); }, seconds);
        return status_;
    }

  private:
    pid_t pid_ = -1;
    int status_ = -1;
};

class TerminationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(tmp_);
        lumetra::testing::MakeTestDataFolder(data_);
    }

    std::unique_ptr<Process> Lumetra(const std::vector<std::string>& args = {}) {
        return std::make_unique<Process>(
            std::string(LUMETRA_BIN_DIR) + "/lumetra", args,
            std::vector<std::string>{"QT_QPA_PLATFORM=offscreen", "TMPDIR=" + tmp_.string(),
                                     "LUMETRA_DATA_DIR=" + data_.string()},
            (fs::path(dir_.Path()) / "log.txt").string());
    }
    // The single-instance sockets in the programs' TMPDIR.
    std::vector<fs::path> Sockets() const {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(tmp_)) {
            if (e.path().filename().string().rfind("lumetra-", 0) == 0 && e.is_socket()) {
                found.push_back(e.path());
            }
        }
        return found;
    }
    static ino_t Inode(const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    std::string Log() const {
        return lumetra::testing::ReadFile(fs::path(dir_.Path()) / "log.txt");
    }

    lumetra::testing::TempDir dir_;
    fs::path tmp_ = fs::path(dir_.Path()) / "tmp";
    fs::path data_ = fs::path(dir_.Path()) / "data";
};

TEST_F(TerminationTest, EachSignalEndsTheProgramAsClosingTheWindowDoes) {
    for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        fs::remove(data_ / "Properties.ini");
        auto program = Lumetra();
        ASSERT_TRUE(program->Started());
        ASSERT_TRUE(WaitFor([&] { return Sockets().size() == 1; })) << Log();
        program->Signal(sig);
        const int status = program->Wait();
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << Log();
        EXPECT_EQ(WEXITSTATUS(status), 0) << Log();
        EXPECT_TRUE(Sockets().empty());
        // The window's close wrote its settings.
        EXPECT_TRUE(fs::exists(data_ / "Properties.ini"));
    }
}

TEST_F(TerminationTest, TheSocketOfAKilledInstanceStopsNoStart) {
    auto killed = Lumetra();
    ASSERT_TRUE(WaitFor([&] { return Sockets().size() == 1; })) << Log();
    const fs::path socket = Sockets().front();
    const ino_t stale = Inode(socket);
    killed->Signal(SIGKILL);
    killed->Wait();
    ASSERT_TRUE(fs::exists(fs::symlink_status(socket)));

    // The next start becomes the instance...
    auto next = Lumetra();
    ASSERT_TRUE(WaitFor([&] { return Inode(socket) != stale && Inode(socket) != 0; })) << Log();
    EXPECT_TRUE(next->Running());
    // ...and a start after it hands its command line over and ends.
    const std::string file = (fs::path(dir_.Path()) / "a.cpp").string();
    lumetra::testing::RunProgram("sh", {"-c", "printf 'int a;\\n' > " + file}, dir_.Path());
    auto third = Lumetra({file});
    const int status = third->Wait();
    ASSERT_TRUE(WIFEXITED(status)) << Log();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(next->Running());
    next->Signal(SIGTERM);
    EXPECT_EQ(next->Wait(), 0) << Log();
    EXPECT_TRUE(Sockets().empty());
}

TEST_F(TerminationTest, ASocketOfAnotherUserTakesNothing) {
    if (::geteuid() != 0 || !lumetra::testing::HaveTool("setpriv") ||
        !fs::exists(lumetra::testing::kSystemPython)) {
        GTEST_SKIP() << "needs root, setpriv and python3 to listen as another user";
    }
    // Where our instance would listen, another user listens first.
    auto probe = Lumetra();
    ASSERT_TRUE(WaitFor([&] { return Sockets().size() == 1; })) << Log();
    const fs::path socket = Sockets().front();
    probe->Signal(SIGKILL);
    probe->Wait();
    fs::remove(socket);
    // A shared folder, as /tmp is.
    fs::permissions(dir_.Path(), fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(tmp_, fs::perms::all | fs::perms::sticky_bit);
    const std::string listen =
        "import socket, time\n"
        "s = socket.socket(socket.AF_UNIX)\n"
        "s.bind('" +
        socket.string() +
        "')\n"
        "s.listen(8)\n"
        "time.sleep(120)\n";
    Process stranger("setpriv",
                     {"--reuid=65534", "--regid=65534", "--clear-groups",
                      lumetra::testing::kSystemPython, "-c", listen},
                     {}, (fs::path(dir_.Path()) / "log.txt").string());
    ASSERT_TRUE(WaitFor([&] { return fs::exists(fs::symlink_status(socket)); })) << Log();
    const ino_t theirs = Inode(socket);

    // A start hands nothing to the stranger: it runs, and becomes the instance.
    auto ours = Lumetra({"X", "Print", "/etc/hostname"});
    ASSERT_TRUE(WaitFor([&] { return Inode(socket) != theirs || !ours->Running(); })) << Log();
    EXPECT_TRUE(ours->Running()) << Log();
    ours->Signal(SIGTERM);
    EXPECT_EQ(ours->Wait(), 0) << Log();
}

}  // namespace
}  // namespace lumetra::gui
