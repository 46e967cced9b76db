#pragma once
// Whole files in and out, as the tests read and write them: bytes exactly,
// no newline translation.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::testing {

// The bytes of the file; "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// The same as bytes.
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);

// Writes `bytes` to the file, replacing it; false when that failed.
bool WriteFile(const std::filesystem::path& path, std::string_view bytes);
bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// The names in a folder, sorted.
std::vector<std::string> FolderListing(const std::filesystem::path& dir);

}  // namespace lumetra::testing
