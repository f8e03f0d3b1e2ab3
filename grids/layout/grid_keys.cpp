/*
 * Builds the names under which grid layouts are stored, and reads the small text formats around
 * them: forced slots, forbidden fields and column entries. The functions keep no state and work on
 * their arguments, except that forced_start_slot takes the notes from the current company state.
 * column_entry and parse_column_entry are a pair, so a change of the format must be made in both.
 */
#include "grids/layout/grid_keys.h"

#include "core/state/company_state.h"

#include <QStringList>
#include <QWidget>

namespace zeter::grids {

QString strip_copy_suffix(const QString& name) {
    qsizetype i = name.size() - 1;
    while (i >= 0 && name.at(i).isDigit())
        --i;
    // Only one suffix is taken off: "F_1_2" gives "F_1". For a name of digits only the loop ends
    // at -1 and the name stays.
    if (i >= 0 && i < name.size() - 1 && name.at(i) == QLatin1Char('_'))
        return name.left(i);
    return name;
}

QString layout_key_suffix(const QWidget* form, bool cx) {
    if (!form)
        return {};
    const QString name = form->objectName();
    const bool selection = name.compare(QStringLiteral("vf_izbira_vnosa"), Qt::CaseInsensitive) == 0 ||
                           (cx && name.contains(QStringLiteral("fIzbiraVecZapisov"), Qt::CaseInsensitive));
    const QString hint = form->toolTip();
    if (!selection || hint.trimmed().isEmpty())
        return {};
    return QLatin1Char('#') + hint + QLatin1Char('#');
}

LayoutKeys layout_keys(const QWidget* form, const QString& grid_name, bool cx) {
    LayoutKeys k;
    // The suffix goes before the cut to 40. If 39 letters and "_12" were cut first, the name would
    // end in a bare "_", which strip_copy_suffix leaves alone.
    k.form = strip_copy_suffix(form ? form->objectName() : QString()).toUpper().left(40);
    k.grid = grid_name.toUpper().left(40);
    k.base = k.form + QLatin1Char('-') + k.grid;
    k.layout = k.base + layout_key_suffix(form, cx);
    return k;
}

QString vc_layout_key(const QString& form_name, const QString& grid_name, int number) {
    QString form = form_name;
    if (number >= 1)
        form += QString::number(number);
    return (strip_copy_suffix(form) + QLatin1Char('-') + grid_name).toUpper();
}

int forced_slot_of(const QString& notes, int max_slot) {
    const QString text = notes.toUpper().trimmed();
    // The lowest number wins, whatever the order in the text: "*GRID5;*GRID2;" gives 2. The ";"
    // keeps slot 1 from matching "*GRID12;".
    for (int n = 1; n <= max_slot; ++n)
        if (text.contains(QStringLiteral("*GRID%1;").arg(n)))
            return n;
    return 0;
}

int forced_start_slot(int max_slot) { return forced_slot_of(current_company().menuji_opombe, max_slot); }

bool field_forbidden(const QString& field, const QString& forbidden) {
    if (forbidden.trimmed().isEmpty() || field.isEmpty())
        return false;
    // Commas are put around both sides so that only whole names match: CENA is not found in
    // "NABCENA,OPIS".
    return (QLatin1Char(',') + forbidden.toUpper() + QLatin1Char(','))
        .contains(QLatin1Char(',') + field.toUpper() + QLatin1Char(','));
}

bool purchase_price_field(const QString& field) {
    const QString f = field.toUpper();
    return f.contains(QStringLiteral("NAB")) && (f.contains(QStringLiteral("CENA")) || f.contains(QStringLiteral("VRED")));
}

bool field_must_hide(const QString& field, const QString& forbidden, bool purchase_ban) {
    return field_forbidden(field, forbidden) || (purchase_ban && purchase_price_field(field));
}

QString column_entry(const QString& field, const QString& caption, int width, bool visible) {
    return field + QLatin1Char(';') + caption + QLatin1Char(';') + QString::number(width) + QLatin1Char(';') +
           (visible ? QLatin1Char('1') : QLatin1Char('0'));
}

ColumnEntry parse_column_entry(const QString& entry) {
    // A field name holds no ";", a caption may: the field is the first part, width and
    // visibility are the last two, and the caption is all between (so an entry with a
    // plain caption reads as it always did).
    QStringList parts = entry.split(QLatin1Char(';'));
    if (parts.size() > 4) {
        // "CENA;A;B;80;1" has five parts: mid(1, 2) joins to the caption "A;B", and 80 and 1 stay
        // the last two.
        const QString caption = parts.mid(1, parts.size() - 3).join(QLatin1Char(';'));
        parts = {parts.first(), caption, parts.at(parts.size() - 2), parts.last()};
    }
    ColumnEntry e;
    e.field = parts.value(0);
    e.caption = parts.value(1);
    bool ok = false;
    const int w = parts.value(2).trimmed().toInt(&ok);
    e.width = ok ? w : 0;
    // Anything but "0" counts as visible, so the short entry "CENA;Cena" gives a visible column of
    // width 0.
    e.visible = parts.value(3) != QLatin1String("0");
    return e;
}

}  // namespace zeter::grids
