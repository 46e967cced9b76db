#pragma once
// Real numbers as text for the vector formats: fixed point with exactly
// four decimals and "." as the decimal point whatever the C locale.

#include <string>

namespace lumetra::codec {

// "595.2756", "0.0000", "-12.5000"; a negative zero and non-finite values
// give "0.0000". Appends to out (writers build one buffer per page).
void AppendFixed4(std::string& out, double x);
std::string FormatFixed4(double x);

}  // namespace lumetra::codec
