#pragma once
// Test support: a PDF file assembled by hand around bytes that our encoders
// produce, for the independent readers (poppler, qpdf) to judge.
// The files are built here, not by the engine, so a reader's verdict judges
// the encoder alone.

#include <stdio.h>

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

}  // namespace lumetra::pdf::testing
