#pragma once
// The most pixels one page is decoded into (four bytes each, as Qt and poppler hold
// them), shared by every reader of page images.

#include <QtGlobal>

namespace zeter::scanning {

// About an A0 page at 180 dpi: 128 MiB as 32-bit pixels.
inline constexpr qint64 kMaxPagePixels = 32'000'000;

}  // namespace zeter::scanning
