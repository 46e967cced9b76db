#pragma once
// The screen's pixels per inch. 96 unless LUMETRA_PPI names another positive
// integer; read once per process.

namespace lumetra::platform {

int ScreenPixelsPerInch();

}  // namespace lumetra::platform
