#pragma once
// Reading the objects of a PDF file our writer made, by their text: it
// writes every object as "n 0 obj" CRLF at the start of a line, and every
// stream as "stream" CRLF ... CRLF "endstream".

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::testing {

// The object numbers in the order the objects stand in the file.
std::vector<int> ObjectOrder(const std::string& pdf);

// The body of object n, from after "n 0 obj" CRLF to "endobj" or "stream";
// "" when there is no such object.
std::string ObjectBody(const std::string& pdf, int n);

// The data of stream object n as it stands in the file (not decoded).
std::string StreamData(const std::string& pdf, int n);

// zlib data inflated; "<inflate failed>" when it is not whole zlib data.
std::string Inflate(std::string_view data);

}  // namespace lumetra::testing
