// Remembered values of the parameter dialog: a dialog with a key (PonavljajGUID) gets
// its last confirmed values back at the next showing; Esc forgets them. Password
// fields are never remembered.
#include "forms/controls/vnumeric_edit.h"
#include "forms/lookup/vsif_edit.h"
#include "paramdialog/ekran/form_ekran.h"
#include "paramdialog/ekran/radio_group.h"
#include "paramdialog/model/remembered_values.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>

namespace zeter::paramdialog {

namespace {

using namespace ekran_kind;

// A kind listed here also needs a case in both restore_remembered and save_remembered; without one
// it falls to their default and is dropped silently.
bool remembered_kind(int tip) {
    return tip == datum || tip == dva_datuma || tip == radio || tip == sifrant_i || tip == besedilo ||
           tip == potrditev || tip == sifrant_od_do_i || tip == sifrant_od_do_c;
}

// Text that is no whole number counts as 0: " 12 " gives 12, "abc" and an empty text give 0.
int as_int(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Any echo mode but Normal counts, so a field that shows nothing at all is left out as well. A
// control that is not a line edit is never a password.
bool is_password(QWidget* w) {
    auto* e = qobject_cast<QLineEdit*>(w);
    return e && e->echoMode() != QLineEdit::Normal;
}

}  // namespace

// Joins name, kind and second name of each entry in the order of the rows, so adding, removing or
// moving a row gives another layout text. Saving and restoring both pass it along with the values.
// Entries count from 1.
QString TForm_ekran::remembered_layout_of() const {
    QStringList parts;
    for (int i = 1; i <= model_.max_buf; ++i) {
        const TEkranEntry& e = model_.buf[i];
        parts << QStringLiteral("%1:%2:%3")
                     .arg(e.obj1 ? e.obj1->objectName() : QString(), QString::number(e.tip),
                          e.obj2 ? e.obj2->objectName() : QString());
    }
    return remembered_layout(parts);
}

void TForm_ekran::restore_remembered() {
    if (PonavljajGUID.isEmpty()) return;
    // Set before the file is read, so that a first showing, with nothing stored yet, is still
    // saved when ZakljuciVnos succeeds. prekini clears it again.
    FblnPonavljaj = true;
    const std::optional<QMap<QString, QString>> values =
        read_remembered_values(remembered_values_file(PonavljajGUID), remembered_layout_of());
    if (!values) return;
    for (int i = 1; i <= model_.max_buf; ++i) {
        const TEkranEntry& e = model_.buf[i];
        if (!remembered_kind(e.tip)) continue;
        for (QWidget* w : {e.obj1, e.obj2}) {
            // obj2 holds a value only for the kinds with a pair. save_remembered uses the same
            // test, and the two must stay alike so that both cover the same controls.
            if (!w || (w == e.obj2 && !kind_has_pair(e.tip)) || is_password(w)) continue;
            const QString value = values->value(w->objectName());
            // A name without a stored value reads as an empty text here, and the control then
            // keeps what it already shows.
            if (value.trimmed().isEmpty()) continue;
            switch (e.tip) {
            case datum:
            case dva_datuma:
                static_cast<TVNumericEdit*>(w)->setAsDate(QDate::fromString(value.trimmed(), QStringLiteral("dd.MM.yyyy")));
                break;
            case radio:
                static_cast<EkranRadioGroup*>(w)->set_item_index(as_int(value));
                break;
            case sifrant_i:
            case sifrant_od_do_i:
                static_cast<TVSifEdit*>(w)->vrednost = as_int(value);
                static_cast<TVSifEdit*>(w)->Prikazi_opis(false);
                break;
            case sifrant_od_do_c:
                // Kept as text, unlike the numeric lookups above: a code "007" would come back as
                // 7 through as_int.
                static_cast<TVSifEdit*>(w)->vrednost = value.trimmed();
                static_cast<TVSifEdit*>(w)->Prikazi_opis(false);
                break;
            case besedilo:
                if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(value);
                break;
            case potrditev:
                static_cast<QCheckBox*>(w)->setChecked(value == QLatin1String("D"));
                break;
            default:
                break;
            }
        }
    }
}

void TForm_ekran::save_remembered() {
    if (PonavljajGUID.isEmpty()) return;
    // Built anew each time, since one dialog can be confirmed more than once and the lines would
    // otherwise pile up.
    Ponavljaj.clear();
    for (int i = 1; i <= model_.max_buf; ++i) {
        const TEkranEntry& e = model_.buf[i];
        if (!remembered_kind(e.tip)) continue;
        for (QWidget* w : {e.obj1, e.obj2}) {
            if (!w || (w == e.obj2 && !kind_has_pair(e.tip)) || is_password(w)) continue;
            const QString name = w->objectName() + QLatin1Char('=');
            switch (e.tip) {
            case datum:
            case dva_datuma:
                // An empty date field writes no line, so there is never a date to format from
                // nothing. The pattern must match the one restore_remembered parses.
                if (!static_cast<QLineEdit*>(w)->text().trimmed().isEmpty())
                    Ponavljaj << name + static_cast<TVNumericEdit*>(w)->AsDate().toString(QStringLiteral("dd.MM.yyyy"));
                break;
            case radio:
                Ponavljaj << name + QString::number(static_cast<EkranRadioGroup*>(w)->item_index());
                break;
            case sifrant_i:
            case sifrant_od_do_i:
                // Goes through the text because vrednost is a variant; an empty one is stored as
                // 0.
                Ponavljaj << name + QString::number(as_int(static_cast<TVSifEdit*>(w)->vrednost.toString()));
                break;
            case sifrant_od_do_c:
                Ponavljaj << name + static_cast<TVSifEdit*>(w)->vrednost.toString();
                break;
            case besedilo:
                if (auto* edit = qobject_cast<QLineEdit*>(w); edit && !edit->text().trimmed().isEmpty())
                    Ponavljaj << name + edit->text();
                break;
            case potrditev:
                // The unticked state is written too, so that a box ticked by default comes back
                // unticked.
                Ponavljaj << name + (static_cast<QCheckBox*>(w)->isChecked() ? QStringLiteral("D") : QStringLiteral("N"));
                break;
            default:
                break;
            }
        }
    }
    write_remembered_values(remembered_values_file(PonavljajGUID), remembered_layout_of(), Ponavljaj);
}

void TForm_ekran::forget_remembered() {
    // The flag is still set after a confirmed showing, and then the file stays. After prekini it
    // is down, and the destructor's call removes the file.
    if (FblnPonavljaj || PonavljajGUID.isEmpty()) return;
    const QString file = remembered_values_file(PonavljajGUID);
    if (!file.isEmpty()) QFile::remove(file);
}

}  // namespace zeter::paramdialog
