#include "core/memdata/text_collation.h"

#include <QCollator>
#include <QLocale>

namespace zeter::memdata {

namespace {

QCollator make_collator(bool case_insensitive) {
    QCollator c(QLocale(QLocale::Slovenian, QLocale::Slovenia));
    c.setCaseSensitivity(case_insensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    c.setNumericMode(false);
    c.setIgnorePunctuation(false);
    return c;
}

}  // namespace

int compare_text(const QString& a, const QString& b, bool case_insensitive) {
    return compare_text(QStringView(a), QStringView(b), case_insensitive);
}

int compare_text(QStringView a, QStringView b, bool case_insensitive) {
    // One collator per thread: QCollator is not safe to share between threads.
    thread_local const QCollator sensitive = make_collator(false);
    thread_local const QCollator insensitive = make_collator(true);
    const int r = (case_insensitive ? insensitive : sensitive).compare(a, b);
    if (r != 0 || case_insensitive) return r < 0 ? -1 : (r > 0 ? 1 : 0);
    const int raw = a.compare(b);
    return raw < 0 ? -1 : (raw > 0 ? 1 : 0);
}

}  // namespace zeter::memdata
