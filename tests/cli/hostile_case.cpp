#include "hostile_case.h"

#include <algorithm>

namespace lumetra::testing {

namespace fs = std::filesystem;

namespace {

// The unprivileged account an ordinary user's run is made as.
constexpr const char* kNobody = "65534";
constexpr uid_t kNobodyId = 65534;

}  // namespace

HostileFolder::HostileFolder() {
    MakeTestDataFolder(dir_ / "data");
    const fs::path shipped = fs::path(LUMETRA_BIN_DIR) / "data";
    fs::copy(shipped / "config", dir_ / "data/config", fs::copy_options::recursive);
    if (fs::exists(shipped / "GC.exe")) {
        fs::create_symlink(fs::canonical(shipped / "GC.exe"), dir_ / "data/GC.exe");
    }
    fs::create_directories(dir_ / "tmp");
    fs::create_directories(dir_ / "home");
}

std::string HostileFolder::Write(const std::string& name, const std::string& text) const {
    const fs::path path = dir_ / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

std::vector<std::string> HostileFolder::Environment(const std::vector<std::string>& extra) const {
    // The first of two settings of a name is the one a program sees.
    std::vector<std::string> env(extra);
    for (const std::string& e : {"LUMETRA_DATA_DIR=" + (dir_ / "data"), "TMPDIR=" + (dir_ / "tmp"),
                                 "HOME=" + (dir_ / "home")}) {
        env.push_back(e);
    }
    return env;
}

CliResult HostileFolder::Cli(const std::vector<std::string>& args,
                             const std::vector<std::string>& env) const {
    return RunProgram(std::string(LUMETRA_BIN_DIR) + "/lumetra-cli", args, dir_.Path(),
                      Environment(env), dir_.Path());
}

CliResult HostileFolder::Run(const std::string& exe, const std::vector<std::string>& args,
                             const std::vector<std::string>& env) const {
    return RunProgram(exe, args, dir_.Path(), Environment(env), dir_.Path());
}

CliResult HostileFolder::CliAsUser(const std::vector<std::string>& args) const {
    if (!RunningAsRoot()) return Cli(args);
    // The ordinary user may write the row's folder (not sticky: any file in
    // it could be renamed over) and its TMPDIR and HOME,
    // as a user may write their own folders; what is in them keeps its
    // owner and mode.
    for (const char* folder : {"", "tmp", "home"}) {
        fs::permissions(dir_ / folder, fs::perms::all);
    }
    // The data folder is the user's own, as their per-user copy is.
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / "data")) {
        ::lchown(entry.path().c_str(), kNobodyId, kNobodyId);
    }
    ::lchown((dir_ / "data").c_str(), kNobodyId, kNobodyId);
    std::vector<std::string> wrapped = {"--reuid=" + std::string(kNobody),
                                        "--regid=" + std::string(kNobody), "--clear-groups", "--",
                                        std::string(LUMETRA_BIN_DIR) + "/lumetra-cli"};
    wrapped.insert(wrapped.end(), args.begin(), args.end());
    return RunProgram("setpriv", wrapped, dir_.Path(), Environment(), dir_.Path());
}

std::vector<std::string> HostileFolder::Leftovers() const {
    std::vector<std::string> names;
    std::error_code ec;
    const fs::path tmp = dir_ / "tmp";
    for (auto it = fs::recursive_directory_iterator(tmp, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        names.push_back(fs::relative(it->path(), tmp).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

FileId IdOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {st.st_dev, st.st_ino};
}

std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace lumetra::testing
