/*
 * Pads with blanks on the right: "ab" to 4 gains two.
 */
#include "core/ui/text_pad.h"

namespace zeter {

QString pad_right(const QString& text, int length) {
    if (text.size() >= length)
        return text;
    return text + QString(length - text.size(), QLatin1Char(' '));
}

}  // namespace zeter
