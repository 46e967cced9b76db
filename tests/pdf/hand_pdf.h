#pragma once
// Test support: a PDF file assembled by hand around bytes that our encoders
// produce, and a way to run the independent readers (poppler, qpdf) on it.
// The files are built here, not by the engine, so a reader's verdict judges
// the encoder alone.

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace lumetra::pdf::testing {

// Objects numbered 1, 2, ... in the order they are added; object 1 is the
// catalog by convention. Finish() writes the header, the objects, a
// cross-reference table with exact offsets and the trailer.
class HandPdf {
  public:
    // A dictionary (or any other direct object) as the next object.
    int Add(const std::string& body) {
        objects_.push_back(body);
        return static_cast<int>(objects_.size());
    }
    // A stream object: dictionary entries (without /Length) and raw data.
    int AddStream(const std::string& entries, const std::string& data) {
        return Add("<<" + entries + "/Length " + std::to_string(data.size()) + ">>\nstream\n" +
                   data + "\nendstream");
    }
    // The next object's number, for streams whose encryption depends on it.
    int NextNumber() const { return static_cast<int>(objects_.size()) + 1; }

    // trailerEntries: extra trailer entries such as /Encrypt and /ID.
    std::string Finish(const std::string& trailerEntries = {}) const {
        std::string file = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
        std::vector<std::size_t> offsets;
        for (std::size_t i = 0; i < objects_.size(); ++i) {
            offsets.push_back(file.size());
            file += std::to_string(i + 1) + " 0 obj\n" + objects_[i] + "\nendobj\n";
        }
        const std::size_t xref = file.size();
        file += "xref\n0 " + std::to_string(objects_.size() + 1) + "\n0000000000 65535 f\r\n";
        for (const std::size_t offset : offsets) {
            char line[24];
            std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offset);
            file += line;
        }
        file += "trailer\n<</Size " + std::to_string(objects_.size() + 1) + "/Root 1 0 R" +
                trailerEntries + ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return file;
    }

  private:
    std::vector<std::string> objects_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool HaveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

struct ToolOutput {
    int status = -1;   // the exit code
    std::string text;  // standard output and standard error
};

// Runs a shell command line built by the test from fixed words and paths of
// its own temporary folder.
inline ToolOutput RunTool(const std::string& commandLine) {
    ToolOutput result;
    FILE* pipe = ::popen((commandLine + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.text.append(buffer, n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return result;
}

}  // namespace lumetra::pdf::testing
