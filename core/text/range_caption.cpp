/*
 * Words a report limit as a heading; the date form turns its dates into texts, with "#" for an
 * open end, and passes them to the text form, which picks the wording. With both ends open the
 * result is empty, without even the label.
 */
#include "core/text/range_caption.h"

#include "core/text/date_text.h"

namespace zeter {

QString range_caption(const QString& label, const QString& from_in, const QString& to_in) {
    const QString separator = label.isEmpty() ? QString() : QStringLiteral(": ");
    // Only a start of exactly "#" reads "od začetka"; an empty one gives plain " do ".
    const QString middle = from_in == QLatin1String("#") ? QString::fromUtf8(" od začetka do ") : QStringLiteral(" do ");
    const QString from = from_in.contains(u'#') ? QString() : from_in;
    const QString to = to_in.contains(u'#') ? QString() : to_in;
    if (!from.isEmpty() && !to.isEmpty())
        return from == to ? label + separator + from : label + QStringLiteral(" od ") + from + QStringLiteral(" do ") + to;
    if (!from.isEmpty()) return label + QStringLiteral(" od ") + from + QStringLiteral(" dalje");
    if (!to.isEmpty()) return label + middle + to;
    return {};
}

QString date_range_caption(const QString& label, double from, double to) {
    auto text = [](double d) {
        return d > 0 ? format_date_time(QStringLiteral("dd.mm.yyyy"), d) : QStringLiteral("#");
    };
    return range_caption(label, text(from), text(to));
}

}  // namespace zeter
