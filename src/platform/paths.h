#pragma once
// Where the program and its data live.
//
// The application folder is the folder of the running executable; the data
// folder is normally that folder + "data/". An installed copy whose shipped
// data folder cannot be written works on a per-user copy under
// $XDG_DATA_HOME/lumetra/ (or ~/.local/share/lumetra/), seeded once from the
// shipped folder; its programs are refreshed whenever the shipped ones
// change. LUMETRA_DATA_DIR, when set, names the data folder outright
// (used by tests and by users who keep several set-ups).

#include <cstdint>
#include <string>

namespace lumetra::platform {

// The executable's folder with exactly one trailing '/'.
std::string GetAppPath();

// The data folder with one trailing '/'. Computed once per process; the
// per-user copy is made (and seeded) on first call when needed. When it
// cannot be made, the shipped folder is the data folder as it is (reading
// works; writing into it fails) and DataFolderProblem() says why. A folder
// named by LUMETRA_DATA_DIR is never made: when it is not a folder this
// throws Error saying what it is (and tries again on the next call).
std::string DataFolder();

// "" unless DataFolder() could not make the per-user copy (or bring its
// programs up to date): then one line saying so and what is used instead,
// for a command that fails writing into the data folder to add. "" before
// DataFolder() was first called.
std::string DataFolderProblem();

// The shipped data folder: GetAppPath() + "data/", or, for programs
// installed in a prefix's bin/ (which keeps no data beside them),
// <prefix>/share/lumetra/data/ when that folder exists.
std::string ShippedDataFolder();

// The same from explicit inputs: `appPath` is a GetAppPath() value.
std::string ChooseShippedDataFolder(const std::string& appPath);

// The programs of the data folder that come with the installed package (the
// formatter and the link to the HTML cleaner): a per-user copy must not keep
// old ones after the package was updated.
inline constexpr const char* kShippedPrograms[] = {"GC.exe", "tidy"};

// Brings the programs of kShippedPrograms in `folder` up to date with those
// of `shipped`: a program that is missing or differs (size or modification
// time of a file, target of a link) is replaced atomically; a file copy
// keeps the shipped modification time, so the next run sees it current.
// Programs the shipped folder lacks are left alone. Throws EFCreateError.
void RefreshShippedPrograms(const std::string& shipped, const std::string& folder);

// Resolves the data folder from explicit inputs; DataFolder() is this applied
// to the process environment. `shippedWritable` tells whether `shipped` may be
// written. Returns the folder with a trailing '/'.
std::string ChooseDataFolder(const std::string& shipped, bool shippedWritable,
                             const char* envDataDir, const char* xdgDataHome, const char* home);

// Copies every file and folder of `from` into `to` that `to` does not have
// yet; existing files are never overwritten. Throws EFCreateError.
void SeedFolder(const std::string& from, const std::string& to);

// Makes `folder` a copy of `from` unless `folder` exists already. The copy
// is built beside `folder` and renamed into place, so an interrupted first
// start leaves no half-filled folder; a missing `from` gives an empty folder.
// Throws EFCreateError.
void CreateSeededCopy(const std::string& from, const std::string& folder);

// "dir/" + name, with exactly one '/' between them.
std::string JoinPath(const std::string& dir, const std::string& name);

// `path` as an argument of another program: a relative path that starts
// with '-' gets "./" before it, so that no program reads it as an option
// (absolute paths never start with '-').
std::string PathArgument(const std::string& path);

bool FileExists(const std::string& path);  // a regular file (or a link to one)
bool DirectoryExists(const std::string& path);

// Reads a whole file as bytes. Throws EFOpenError, also when the file holds
// more than InputSizeLimit() bytes (a device or an endless pipe read as a
// file would otherwise fill the memory); reading stops at the limit.
std::string ReadFileBytes(const std::string& path);

// The limit of ReadFileBytes for the whole process, 256 MiB unless set.
// `hint` (an option name, say) is added to the message of a file too large.
inline constexpr std::uint64_t kDefaultInputSizeLimit = std::uint64_t{256} << 20;
void SetInputSizeLimit(std::uint64_t bytes, std::string hint = {});
std::uint64_t InputSizeLimit();

}  // namespace lumetra::platform
