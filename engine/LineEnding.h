#pragma once

#include "FileError.h"
#include "PageSource.h"
#include "PageText.h"

#include <optional>

namespace korvalin {

// The line ending a file uses: that of its first line, LF when it has none.
enum class LineEnding { Lf, CrLf, Cr };

// Turns every line break typed in a text (CR LF, a lone LF or a lone CR) into `ending`.
PageText adaptLineBreaks(const PageText& typed, LineEnding ending);

// The line ending of a page read through a window: that of its first line break, LF when it has
// none.
std::optional<FileError> findLineEnding(PageSource& source, LineEnding& ending);

} // namespace korvalin
