/*
 * Whole-file reads and writes in binary mode, so bytes pass unchanged, and a sorted folder
 * listing. Both readers build their result from a stream-buffer iterator range, which is empty
 * when the file cannot be opened. The byte-vector writer hands the same memory, viewed as chars,
 * to the string writer.
 */
#include "support/files.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace lumetra::testing {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes first, so a failed final write shows in good().
    out.close();
    return out.good();
}

bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    return WriteFile(path,
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::string> FolderListing(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    // Sorted because the iterator's order is unspecified.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace lumetra::testing
