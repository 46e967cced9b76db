// A page, mostly an exported one with bytes changed, through the in-process
// cleaner. A page it takes comes out as a whole document of LF lines; the
// same page gives the same answer twice; and anything after a page's end
// makes it a page it does not take.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/export/page_cleaner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> cleaned = lumetra::app::CleanExportedPage(page);
    if (cleaned != lumetra::app::CleanExportedPage(page)) std::abort();
    if (!cleaned) return 0;
    if (!cleaned->starts_with("<!DOCTYPE html>\n<html>\n<head>\n") ||
        !cleaned->ends_with("</body>\n</html>\n") || cleaned->find('\r') != std::string::npos) {
        std::abort();
    }
    if (lumetra::app::CleanExportedPage(std::string(page) + "\n")) std::abort();
    return 0;
}
