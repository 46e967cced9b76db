/*
 * Finds objects in a PDF by plain text search over the writer's fixed layout, and inflates zlib
 * stream data so tests can read it. Headers are searched together with the newline before them, so
 * object 1 is not found inside "11 0 obj".
 */
#include "support/pdf_objects.h"

#include <zlib.h>

#include <regex>

namespace lumetra::testing {

std::vector<int> ObjectOrder(const std::string& pdf) {
    std::vector<int> order;
    // Only generation-0 headers count, at the file start or after a newline, and followed by CRLF.
    static const std::regex kObj("(^|\n)(\\d+) 0 obj\r\n");
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), kObj); it != std::sregex_iterator();
         ++it) {
        order.push_back(std::stoi((*it)[2]));
    }
    return order;
}

std::string ObjectBody(const std::string& pdf, int n) {
    const std::string open = std::to_string(n) + " 0 obj\r\n";
    std::size_t at = pdf.find("\n" + open);
    if (at == std::string::npos) return {};
    // Skips the newline and the header: for object 3 the header is 9 bytes, so the body starts 10
    // past the match.
    at += 1 + open.size();
    std::size_t end = pdf.find("endobj", at);
    const std::size_t stream = pdf.find("stream\r\n", at);
    // A stream object's dictionary ends at its stream keyword. npos from a failed find is larger
    // than any position, so it never wins.
    if (stream < end) end = stream;
    return pdf.substr(at, end - at);
}

std::string StreamData(const std::string& pdf, int n) {
    const std::size_t at = pdf.find("\n" + std::to_string(n) + " 0 obj\r\n");
    if (at == std::string::npos) return {};
    const std::size_t keyword = pdf.find("stream\r\n", at);
    if (keyword == std::string::npos) return {};
    // 8 is the length of "stream" CRLF.
    const std::size_t start = keyword + 8;
    const std::size_t end = pdf.find("\r\nendstream", start);
    if (end == std::string::npos) return {};
    return pdf.substr(start, end - start);
}

std::string Inflate(std::string_view data) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return "<inflate failed>";
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char buffer[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
        if (status == Z_BUF_ERROR && z.avail_in == 0) break;  // the data ends early
    }
    inflateEnd(&z);
    return status == Z_STREAM_END ? out : "<inflate failed>";
}

}  // namespace lumetra::testing
