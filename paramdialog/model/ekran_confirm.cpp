/*
 * Checks what the dialog's controls hold and writes it into the variables bound to the entries.
 * The read_ functions turn a control's value into a typed one, and an empty optional from them
 * means the text is refused. zakljuci_vnos first lets check_entry go through every entry, then
 * tests the copies fields, then has write_entry store the values, and last replaces the chosen
 * output's index with an encoded value. Controls are read afresh in each pass, so read_control
 * must give the same answer throughout one confirmation.
 */
#include "paramdialog/model/ekran_confirm.h"

#include "core/files/folder_access.h"
#include "core/text/date_text.h"
#include "core/text/value_parsers.h"
#include "forms/typing/numeric_typing.h"
#include "paramdialog/model/ekran_model.h"

#include <cmath>
#include <limits>

namespace zeter {

namespace {

using namespace ekran_kind;

const QString kFolderRefused = QStringLiteral("Nimate dostopa do izbrane mape!");

// Up to 922.337.203.685.477 with four decimals.
constexpr double kCurrencyLimit = 922337203685477.0;

// The message and the entry's control, 1 or 2, which zakljuci_vnos copies into its result so that
// the focus can go there.
struct Failure {
    QString error;
    int control = 1;
};

// Separates a typed text, which has to be parsed, from a value already held as a number, which the
// readers convert directly.
bool is_text(const QVariant& v) { return v.typeId() == QMetaType::QString; }

// An empty field or a missing value reads as 0.0, so a date may be left out. Only a text that is
// there but gives no valid date is refused.
std::optional<double> read_date(const QVariant& v) {
    if (!is_text(v)) return v.isValid() ? v.toDouble() : 0.0;
    const QString text = v.toString().trimmed();
    if (text.isEmpty()) return 0.0;
    const std::optional<DateAndTime> parsed = parse_date_and_time(text);
    if (!parsed || !parsed->date.isValid()) return std::nullopt;
    return parsed->has_time ? encode_date_time(parsed->date, parsed->time) : encode_date(parsed->date);
}

std::optional<double> read_real(const QVariant& v) {
    if (!is_text(v)) return v.isValid() ? v.toDouble() : 0.0;
    const QString text = v.toString().trimmed();
    if (text.isEmpty()) return 0.0;
    // Infinity and NaN are refused too, since a text can parse as a number and still not be
    // finite.
    const std::optional<double> x = parse_number_text(text);
    if (!x || !std::isfinite(*x)) return std::nullopt;
    return x;
}

// Holds the amount as a whole number of ten-thousandths: 12.5 becomes 125000. The limit is tested
// before the multiplication, because llround has no defined result for a value outside the 64-bit
// range.
std::optional<CurrencyValue> read_currency(const QVariant& v) {
    const std::optional<double> x = read_real(v);
    if (!x || std::fabs(*x) > kCurrencyLimit) return std::nullopt;
    return static_cast<CurrencyValue>(std::llround(*x * 10000.0));
}

std::optional<int> read_integer(const QVariant& v) {
    if (!is_text(v)) return v.isValid() ? v.toInt() : 0;
    const QString text = v.toString().trimmed();
    if (text.isEmpty()) return 0;
    // toInt fails on a fraction such as "12.5" and on a number past the int range, so both are
    // refused rather than cut down.
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok) return std::nullopt;
    return n;
}

// A whole number past the field's limit says the limit; any other text is no number.
QString integer_refused_message(const QString& text) {
    // The text has already failed as an int, so it is read as a double to recognise a number that
    // is merely too large.
    bool ok = false;
    const double n = text.toDouble(&ok);
    if (ok && std::isfinite(n) && std::fabs(n) > double(kIntegerFieldLimit))
        return number_too_large_message(text, kIntegerFieldLimit);
    return invalid_number_message(text);
}

// Codes that are not numbers write 0.
int read_code(const QVariant& v) {
    // This reader cannot fail, so check_entry has no test for single codes: "12" gives 12, while
    // an empty field, "A5" or a number past the int range gives 0.
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : 0;
}

QString text_of(const QVariant& v) { return v.toString(); }

// Returns the first failure, control 1 before control 2, and writes nothing. A kind whose value
// write_entry takes out of an optional must be tested here with the same reader.
std::optional<Failure> check_entry(const TEkranEntry& e, const ConfirmInput& in) {
    auto read = [&](int control) { return in.read_control(e, control); };
    auto text = [&](int control) { return read(control).toString().trimmed(); };
    switch (e.tip) {
    case datum:
    case dva_datuma:
        for (int c = 1; c <= (e.tip == dva_datuma ? 2 : 1); ++c)
            if (!read_date(read(c))) return Failure{invalid_date_message(text(c)), c};
        break;
    case znesek:
    case dva_zneska:
        for (int c = 1; c <= (e.tip == dva_zneska ? 2 : 1); ++c)
            if (!read_currency(read(c))) return Failure{invalid_number_message(text(c)), c};
        break;
    case realno:
        if (!read_real(read(1))) return Failure{invalid_number_message(text(1)), 1};
        break;
    case celo_stevilo:
    case dve_celi_stevili:
        for (int c = 1; c <= (e.tip == dve_celi_stevili ? 2 : 1); ++c)
            if (!read_integer(read(c))) return Failure{integer_refused_message(text(c)), c};
        break;
    case sifrant_od_do_i: {
        const int from = read_code(read(1));
        const int to = read_code(read(2));
        // An upper code of 0, which an empty field also gives, leaves the range unchecked: 50 to
        // empty passes, while 50 to 20 is refused with control 2 to focus.
        if (to != 0 && to < from) return Failure{range_order_message(), 2};
        break;
    }
    // The remaining kinds are written through conversions that give some value for whatever the
    // control holds.
    default:
        break;
    }
    return std::nullopt;
}

// The optionals are dereferenced without a test, so this may run only after check_entry has
// accepted the same entry. Pair kinds put control 1 into pod1 and control 2 into pod2.
void write_entry(const TEkranEntry& e, const ConfirmInput& in) {
    auto read = [&](int control) { return in.read_control(e, control); };
    switch (e.tip) {
    case datum:
        e.pod1.write(*read_date(read(1)));
        break;
    case dva_datuma:
        e.pod1.write(*read_date(read(1)));
        e.pod2.write(*read_date(read(2)));
        break;
    case znesek:
        e.pod1.write(*read_currency(read(1)));
        break;
    case dva_zneska:
        e.pod1.write(*read_currency(read(1)));
        e.pod2.write(*read_currency(read(2)));
        break;
    case radio: {
        const QVariant v = read(1);
        // No value is stored as -1, which keeps "nothing chosen" apart from item 0.
        e.pod1.write(v.isValid() ? v.toInt() : -1);
        break;
    }
    case sifrant_i:
        e.pod1.write(read_code(read(1)));
        break;
    case celo_stevilo:
        e.pod1.write(*read_integer(read(1)));
        break;
    case dve_celi_stevili:
        e.pod1.write(*read_integer(read(1)));
        e.pod2.write(*read_integer(read(2)));
        break;
    case besedilo:
    case direktorij:
    case sifrant_c:
    case memo_besedilo:
        e.pod1.write(text_of(read(1)));
        break;
    case potrditev:
        e.pod1.write(read(1).toBool());
        break;
    case realno:
        e.pod1.write(*read_real(read(1)));
        break;
    case seznam: {
        const QVariant v = read(1);
        // The caller's variable holds either the item's text or its index, depending on pod_tip; a
        // missing index is stored as -1.
        if (e.pod_tip == 1)
            e.pod1.write(v.toString());
        else
            e.pod1.write(v.isValid() ? v.toInt() : -1);
        break;
    }
    case sifrant_od_do_i:
        e.pod1.write(read_code(read(1)));
        e.pod2.write(read_code(read(2)));
        break;
    case sifrant_od_do_c:
    case dve_besedili:
        e.pod1.write(text_of(read(1)));
        e.pod2.write(text_of(read(2)));
        break;
    case sif_tabela:
        e.pod1.write(read_code(read(1)));
        break;
    case memo:
        e.pod1.write(read(1).toStringList());
        break;
    case multisif:
        e.pod1.write(read(1));
        break;
    case check_list:  // the list itself is the caller's; only bound ticks are written
        e.pod2.write(read(1));
        break;
    default:  // buttons keep no variable
        break;
    }
}

// Folder and file fields outside the locked working folder are refused.
bool folder_refused(const TEkranEntry& e, const ConfirmInput& in) {
    // Without a locked folder nothing is refused, and an empty field passes even with one.
    if (!in.locked_folder) return false;
    if (e.tip == direktorij) {
        const QString folder = in.read_control(e, 1).toString().trimmed();
        return !folder.isEmpty() && !path_inside_folder(folder, *in.locked_folder);
    }
    // Text entries count as file fields only when they carry the file-choice button; in other rows
    // of this kind the text is not treated as a path.
    if (e.tip == besedilo && e.datoteka_gumb) {
        const QString file = in.read_control(e, 1).toString();
        return !file.isEmpty() && !path_inside_folder(file, *in.locked_folder);
    }
    return false;
}

}  // namespace

QString invalid_date_message(const QString& text) {
    return QStringLiteral("Napačen datum: \"%1\"!").arg(text);
}

QString invalid_number_message(const QString& text) {
    return QStringLiteral("Napačno število: \"%1\"!").arg(text);
}

QString copies_refused_message() { return QStringLiteral("Število kopij mora biti vsaj 1!"); }

QString no_output_chosen_message() {
    return QStringLiteral("Izhod ni bil izbran, zato izpišem na prvi izhod seznama.");
}

QString range_order_message() { return QStringLiteral("Šifra \"do\" je manjša od šifre \"od\"!"); }

ConfirmResult zakljuci_vnos(EkranModel& model, const ConfirmInput& input) {
    ConfirmResult result;
    // With no question text or no callback the confirmation goes straight on. A No returns with ok
    // false and no error text, which tells it apart from a refused value.
    if (!model.besedilo_potrditev.isEmpty() && input.ask_confirmation &&
        !input.ask_confirmation(model.besedilo_potrditev))
        return result;

    // A value a field cannot hold stops the confirmation before anything is written.
    for (int i = 1; i <= model.max_buf; ++i) {
        if (const std::optional<Failure> f = check_entry(model.buf[i], input)) {
            result.error = f->error;
            result.entry = i;
            result.control = f->control;
            return result;
        }
    }

    // Copies below 1 would encode into another output (-1 copies is the grid preview).
    for (int k = 1; k <= model.max_kopije; ++k) {
        const TEkranCopies& rec = model.buf_kopije[k];
        // Index 0 means the record has no copies field; reading it would hit the empty entry at
        // the start of buf.
        if (rec.ix_buf_kopije < 1) continue;
        const std::optional<int> copies = read_integer(input.read_control(model.buf[rec.ix_buf_kopije], 1));
        // An empty copies field reads as 0 and is therefore refused as well.
        if (copies && *copies < 1) {
            result.error = copies_refused_message();
            result.entry = rec.ix_buf_kopije;
            return result;
        }
    }

    for (int i = 1; i <= model.max_buf; ++i) {
        const TEkranEntry& e = model.buf[i];
        if (folder_refused(e, input)) {
            result.error = kFolderRefused;
            result.entry = i;
            return result;
        }
        write_entry(e, input);
    }

    // Comes after the entries are written, because a drop-down output entry has just stored its
    // plain list index in pod1 and the encoded value has to replace it.
    for (int k = 1; k <= model.max_kopije; ++k) {
        const TEkranCopies& rec = model.buf_kopije[k];
        const TEkranEntry& choice = model.buf[rec.ix_buf_izhod];
        const QVariant chosen = input.read_control(choice, 1);
        int index = chosen.isValid() ? chosen.toInt() : -1;
        if (index < 0) {
            // No target chosen (an initial value past the list): the first one, said so.
            index = 0;
            result.notices << no_output_chosen_message();
        }
        // A record without a copies field prints one copy. The dereference relies on the copies
        // entry being an integer kind, whose text check_entry has already accepted.
        const int copies = rec.ix_buf_kopije >= 1 ? *read_integer(input.read_control(model.buf[rec.ix_buf_kopije], 1)) : 1;
        choice.pod1.write(encode_output(index, copies, {rec.ok_izpis_ekran, rec.ok_izpis_grid, rec.ok_izpis_xls},
                                        input.printer_port));
    }
    result.ok = true;
    return result;
}

}  // namespace zeter
