#pragma once

#include <QString>

namespace TextTrim {

// The text without the space separators (U+0020, U+00A0, U+2000–U+200A, U+3000, …) and tabs at
// either end. Line breaks and other white space stay: a field that trims "spaces and tabs" must
// not swallow a pasted line break the way QString::trimmed() would.
QString spacesAndTabs(const QString &text);

} // namespace TextTrim
