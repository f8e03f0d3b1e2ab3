#include "einvoice/reader/eslog20_date.h"

#include "einvoice/reader/conversions.h"

namespace zeter::einvoice {

// Blanks removed; a date followed by a zone ("Z" or "+hh:mm") without a time keeps its
// date: the first "Z", then the first "+" becomes "T", and the text is cut after "T".
TDayNumber eslog20_date(const QString& text) {
    QString t = text;
    t.remove(u' ');
    if (!t.contains(u'T')) {
        for (const QChar z : {u'Z', u'z'})
            if (const qsizetype at = t.indexOf(z); at >= 0) {
                t[at] = u'T';
                break;
            }
        if (!t.contains(u'T'))
            if (const qsizetype at = t.indexOf(u'+'); at >= 0) t[at] = u'T';
    }
    if (const qsizetype at = t.indexOf(u'T'); at >= 0) t.truncate(at);
    return iso_date(t);
}

}  // namespace zeter::einvoice
