#pragma once
// The screen's pixels per inch. 96 unless LUMETRA_PPI names another positive
// integer; read once per process.

namespace lumetra::platform {

int ScreenPixelsPerInch();

// a * b / c rounded to the nearest integer, halves away from zero, computed
// without intermediate overflow: the rounding the platform uses between
// points, pixels and twips, so sizes and heights convert to the same numbers
// everywhere. c must not be 0.
int MulDiv(int a, int b, int c);

}  // namespace lumetra::platform
