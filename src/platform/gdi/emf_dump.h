#pragma once
// A readable listing of an enhanced metafile, one line per record, for
// test failure messages and for people reading a changed golden file:
//   #3 @164 EMR_SETTEXTCOLOR (12) 0x000000ff
// Known records show their decoded fields, unknown ones their size. A file
// or record that does not read ends the listing with an "error:" line
// instead of throwing.

#include <cstdint>
#include <span>
#include <string>

#include "platform/gdi/emf_reader.h"

namespace lumetra::gdi {

std::string DumpEmf(std::span<const std::uint8_t> bytes);
std::string DumpEmfRecord(const EmfRecord& record);

}  // namespace lumetra::gdi
