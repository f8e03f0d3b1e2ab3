/*
 * Checks and completes a number and year, or month and year, typed as one text. Leaving the edit
 * runs the check, which normalises the separator, fills in a missing year, shows the result and
 * updates the kept parts and the dataset's fields; a refusal turns the edit red and brings the
 * focus back. In month mode the keys *, +, - and / set a period directly, without that check.
 * Loading goes the other way, from the fields to the parts and the text.
 */
#include "forms/controls/stevilka_edit.h"

#include "core/registration/registration_points.h"
#include "core/ui/messages.h"
#include "forms/typing/date_completion.h"
#include "forms/typing/entry_today.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QTimer>

#include <limits>

namespace zeter {

namespace {

StevilkaExtensionsFactory& registered_factory() {
    // A function-local static is built on first use, so a registration made during static
    // initialisation finds it ready.
    static StevilkaExtensionsFactory factory;
    return factory;
}

}  // namespace

IStevilkaExtensions::~IStevilkaExtensions() = default;

void TStevilka::RegisterExtensions(StevilkaExtensionsFactory factory) { registered_factory() = std::move(factory); }

bool TStevilka::extensions_registered() { return static_cast<bool>(registered_factory()); }

TStevilka::TStevilka(QWidget* parent) : QLineEdit(parent) {
    // The factory runs while this edit is still being constructed, and a later registration does
    // not reach it.
    if (registered_factory()) extensions_ = registered_factory()(this);
    privzeto_leto_ = entry_today().year();
}

TStevilka::~TStevilka() = default;

void TStevilka::setDataSource(db::Dataset* dataset) {
    number_link_.set_dataset(dataset);
    year_link_.set_dataset(dataset);
}

void TStevilka::setPrivzetoLeto(int year) {
    // The flag is cleared by the assignment it drops: after 2024 and then 2025 are assigned, the
    // default year is 2025.
    if (in_creation_) {
        in_creation_ = false;
        return;
    }
    privzeto_leto_ = year;
}

void TStevilka::report(const QString& message) {
    // A bad character or misplaced separator comes without a message, so the edit only turns red.
    if (message.isEmpty()) return;
    if (extensions_)
        extensions_->OnError(message, QString());
    else
        point_unavailable("stevilka_extensions");
}

void TStevilka::set_red(bool on) {
    QPalette p = palette();
    p.setColor(QPalette::Base, on ? QColor(Qt::red) : QApplication::palette().color(QPalette::Base));
    setPalette(p);
}

// Without a dataset or a number field there is nothing to write, which counts as success. The
// number goes first; if it fails, the year is not written.
bool TStevilka::write_parts(const QVariant& number, int year) {
    if (!DataSource() || ime_stevilka.isEmpty()) return true;
    number_link_.set_field_name(ime_stevilka);
    year_link_.set_field_name(ime_leto);
    if (!number_link_.write_value(number)) {
        show_error(number_link_.error());
        return false;
    }
    if (!year_link_.write_value(year)) {
        show_error(year_link_.error().isEmpty() ? QStringLiteral("Polje %1 ne obstaja").arg(ime_leto)
                                                : year_link_.error());
        return false;
    }
    return true;
}

void TStevilka::prikazi_opis() {
    if (DataSource() && !ime_stevilka.isEmpty()) {
        const db::Field n = DataSource()->field(ime_stevilka);
        const db::Field y = DataSource()->field(ime_leto);
        if (String_polje_stevilka) {
            mem_stevilka_str = n.as_string();
            mem_stevilka = 0;
        } else {
            mem_stevilka = static_cast<int>(n.as_integer());
        }
        mem_leto = static_cast<int>(y.as_integer());
    }
    const QString number = String_polje_stevilka ? mem_stevilka_str : QString::number(mem_stevilka);
    const QString t = number + QLatin1Char('.') + QString::number(mem_leto);
    // Empty fields would read as "0.0" or ".0"; the edit is shown empty instead.
    setText(t == QLatin1String("0.0") || t == QLatin1String(".0") || t == QLatin1String(".") ? QString() : t);
}

// A month outside 0 to 12 becomes the current one, and a negative year the default year. Zero is
// let through, so that 0, 0 stores zeros and clears the text. Unlike in write_parts, a failed
// month does not keep the year from being written.
void TStevilka::nastavi_obdobje(int mesec, int leto) {
    const QDate today = entry_today();
    if (mesec < 0 || mesec > 12) mesec = today.month();
    if (leto < 0) leto = privzeto_leto_;
    mem_stevilka_str = QString::number(mesec);
    mem_stevilka = mesec;
    mem_leto = leto;
    if (DataSource()) {
        if (!ime_stevilka.isEmpty()) {
            number_link_.set_field_name(ime_stevilka);
            if (!number_link_.write_value(String_polje_stevilka ? QVariant(mem_stevilka_str) : QVariant(mesec)))
                show_error(number_link_.error());
        }
        if (!ime_leto.isEmpty()) {
            year_link_.set_field_name(ime_leto);
            if (!year_link_.write_value(leto)) show_error(year_link_.error());
        }
    }
    setText(mesec != 0 && leto != 0 ? QStringLiteral("%1.%2").arg(mesec).arg(leto) : QString());
    set_red(false);
}

void TStevilka::keyPressEvent(QKeyEvent* event) {
    const QString t = event->text();
    if (StevilkaJeMesec && !LetoNiLeto && t.size() == 1) {
        const QDate today = entry_today();
        const QChar c = t[0];
        if (c == QLatin1Char('*')) {
            nastavi_obdobje(today.month(), today.year());
            return;
        }
        if (c == QLatin1Char('+') || c == QLatin1Char('-')) {
            if (text().isEmpty()) {
                nastavi_obdobje(today.month(), today.year());
                return;
            }
            int m = mem_stevilka + (c == QLatin1Char('+') ? 1 : -1);
            int y = mem_leto;
            // Stepping wraps at the ends of the year: "+" on 12.2025 gives month 13 and so 1.2026,
            // "-" on 1.2026 gives 12.2025.
            if (m == 13) {
                m = 1;
                ++y;
            } else if (m == 0) {
                m = 12;
                --y;
            }
            nastavi_obdobje(m, y);
            return;
        }
        if (c == QLatin1Char('/')) {
            nastavi_obdobje(0, 0);
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TStevilka::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // An opened menu or a switch to another window is no leaving, so the text stays unchecked.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
    if (!check_and_store()) {
        // The focus is still moving here, so taking it back waits for the event loop. With this
        // edit as the context, the call is dropped if the edit is destroyed first.
        QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
    }
    emit OnExit();
}

bool TStevilka::check_and_store() {
    exit_error_ = false;
    QString t = text();
    if (t.isEmpty()) {
        set_red(false);
        mem_stevilka_str.clear();
        mem_stevilka = 0;
        mem_leto = 0;
        write_parts(String_polje_stevilka ? QVariant(QString()) : QVariant(0), 0);
        // An empty optional entry ends here; a mandatory one goes on to be refused below with its
        // message.
        if (!ObvezenVnos) return true;
    }
    if (dovoli_vnos_crk && !dovoli_vnos_malih_crk) t = t.toUpper();
    const QDate today = entry_today();
    // A default year before 2000 is raised to 2000 for filling in a missing year.
    const int candidate = std::max(privzeto_leto_, 2000);

    bool error = false;
    QString message;
    bool has_sep = false;
    for (qsizetype i = 0; i < t.size() && !error; ++i) {
        const QChar c = t[i];
        if (c == QLatin1Char(',') || c == QLatin1Char('.')) {
            // One separator at most: "3,2026" becomes "3.2026", while "3.2.2026" is refused.
            if (has_sep)
                error = true;
            else {
                has_sep = true;
                t[i] = QLatin1Char('.');
            }
        } else if (!(c.isDigit() && c.unicode() < 128) && !(dovoli_vnos_crk && String_polje_stevilka)) {
            // Only ASCII digits pass, unless letters are allowed and the number field holds text;
            // then other characters pass too.
            error = true;
        }
    }
    if (!error && ObvezenVnos && t.trimmed().isEmpty()) {
        error = true;
        message = QStringLiteral("Obvezen vnos podatka!");
    }

    QString number_text;
    int number = 0;
    int year = 0;
    if (!error) {
        const auto take_number = [&](const QString& part) {
            if (String_polje_stevilka) {
                number_text = part;
                number = 0;
            } else {
                number = part.toInt();
                number_text.clear();
            }
        };
        if (t.startsWith(QLatin1Char('.')) || t.endsWith(QLatin1Char('.'))) {
            error = true;
        } else if (has_sep) {
            const qsizetype dot = t.indexOf(QLatin1Char('.'));
            // Nine digits fit an int, as 999,999,999 is below 2,147,483,647, so a numeric entry
            // cannot overflow in toInt.
            if (dot > 9) {
                error = true;
                message = QStringLiteral("Dovoljeno največ 9 mest!");
            } else {
                take_number(t.left(dot));
                const QString year_part = t.mid(dot + 1);
                bool ok = false;
                const qlonglong y = year_part.toLongLong(&ok);
                // The second part must read as a number; one that is no year must
                // still fit the stored integer.
                const bool too_large = LetoNiLeto ? (y > std::numeric_limits<int>::max() || y < 0) : y > 9999;
                if (!ok || too_large) {
                    error = true;
                    message = QStringLiteral("Napačen vnos leta!");
                } else {
                    year = static_cast<int>(y);
                    // A short year such as 26 is expanded, but not when the second part is no
                    // year.
                    if (!LetoNiLeto && year < 100) year = expand_two_digit_year(year);
                }
            }
        } else if (t.size() > 9) {
            error = true;
            message = QStringLiteral("Dovoljeno največ 9 mest!");
        } else {
            take_number(t);
            const int month = String_polje_stevilka ? t.toInt() : number;
            if (LetoNiLeto)
                year = 0;
            else if (StevilkaJeMesec) {
                // Months 1 to 5 take the current year even when the default year differs. December
                // typed in January means last year if the default is the current year: in January
                // 2026, with default 2026, "12" becomes 12.2025. Other cases take the default
                // year.
                if (month >= 1 && month <= 5)
                    year = today.year();
                else if (month == 12 && candidate == today.year())
                    year = today.month() == 1 ? today.year() - 1 : today.year();
                else
                    year = candidate;
            } else {
                year = candidate;
            }
        }
        if (!error && StevilkaJeMesec && !t.isEmpty()) {
            // This covers entries typed with a year as well. A text number with letters reads as 0
            // and is refused.
            const int month = String_polje_stevilka ? number_text.toInt() : number;
            if (month < 1 || month > 12) {
                error = true;
                message = QStringLiteral("Napačen vnos meseca.leta!");
            }
        }
        if (!error) {
            if (dolzina_stevilke > 0) {
                // With length 6 and filler "0", the text number "123" becomes "000123"; a longer
                // number is kept whole.
                if (znak_pred_stevilko.isEmpty()) znak_pred_stevilko = QStringLiteral("0");
                number_text = number_text.rightJustified(dolzina_stevilke, znak_pred_stevilko[0]);
            }
            // Rebuilding from the parsed parts drops leading zeros of a numeric entry: "007.2026"
            // is shown as "7.2026".
            t = (String_polje_stevilka ? number_text : QString::number(number)) + QLatin1Char('.') +
                QString::number(year);
        }
    }
    setText(t);
    if (error) {
        set_red(true);
        report(message);
        exit_error_ = true;
        return false;
    }
    set_red(false);
    mem_stevilka_str = number_text;
    mem_stevilka = number;
    mem_leto = year;
    write_parts(String_polje_stevilka ? QVariant(number_text) : QVariant(number), year);
    return true;
}

}  // namespace zeter
