#include "paramdialog/saved_sets/set_field_values.h"

#include "core/lookups/code_list_registry.h"
#include "core/text/date_text.h"
#include "core/text/number_text.h"
#include "core/text/variant_values.h"
#include "forms/controls/vnumeric_edit.h"
#include "forms/lookup/vsif_edit.h"
#include "paramdialog/ekran/radio_group.h"
#include "paramdialog/multisif/vmulti_sif.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

namespace zeter {

namespace {

const QString kSif1 = QStringLiteral("Sif1");
const QString kSif2 = QStringLiteral("Sif2");
const QString kVec = QStringLiteral("Vec");
const QString kTip = QStringLiteral("Tip");

bool is_konto(const QString& code_list) { return code_list.compare(QLatin1String("KONTO"), Qt::CaseInsensitive) == 0; }

// Lists whose codes are texts keep them as texts; the others as integers.
bool has_text_codes(const QString& code_list) {
    if (is_konto(code_list)) return true;
    const Trec_sifrant* d = find_code_list(code_list.toUpper());
    return d && d->tip_sifre.toUpper() != u'I';
}

int integer_or_zero(const QString& text) { return str_to_int_default(text.trimmed(), 0); }

// A saved code as the code list holds it.
QVariant code_of(const QString& code_list, const QString& text) {
    if (is_konto(code_list)) return text;
    if (has_text_codes(code_list)) return text == QLatin1String("0") ? QString() : text;
    return integer_or_zero(text);
}

QVariant empty_code_of(const QString& code_list) {
    return has_text_codes(code_list) ? QVariant(QString()) : QVariant(0);
}

void put_code(TVSifEdit* edit, const QVariant& code) {
    edit->vrednost = code;
    edit->Prikazi_opis(false);
}

QString code_text(const QVariant& v) { return v.isNull() || !v.isValid() ? QString() : v.toString(); }

QString checks_of(const QListWidget* list) {
    QString out;
    for (int i = 0; i < list->count(); ++i) out += list->item(i)->checkState() == Qt::Checked ? u'1' : u'0';
    return out;
}

void restore_checks(QListWidget* list, const QString& text) {
    const QString padded = text.leftJustified(list->count(), u'0');
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(padded.at(i) == u'1' ? Qt::Checked : Qt::Unchecked);
}

QString numeric_text(TVNumericEdit* e) {
    switch (e->NumericType()) {
    case VNumericType::vntFloat: return locale_number_text(e->AsFloat());
    case VNumericType::vntCurrency: return locale_number_text(e->AsCurrency());
    case VNumericType::vntInteger: return QString::number(e->AsInteger());
    case VNumericType::vntInt64: return QString::number(e->AsInt64());
    default: return e->text();
    }
}

void restore_numeric(TVNumericEdit* e, const QString& text) {
    switch (e->NumericType()) {
    case VNumericType::vntFloat: e->setAsFloat(variant_double(text).value_or(0)); break;
    case VNumericType::vntCurrency: e->setAsCurrency(variant_double(text).value_or(0)); break;
    case VNumericType::vntInteger: e->setAsInteger(integer_or_zero(text)); break;
    case VNumericType::vntInt64: e->setAsInt64(variant_int64(text.trimmed()).value_or(0)); break;
    case VNumericType::vntDate: {
        const std::optional<DateValue> d = text.trimmed().isEmpty() ? std::nullopt : variant_date(text.trimmed());
        e->setAsDate(d && *d != 0 ? decode_date(*d) : QDate());
        break;
    }
    default: e->setText(text); break;
    }
}

void restore_picker(TvMultiSif* picker, const QString& part, const QString& text) {
    if (part == kSif1) {
        picker->SetValue(code_of(picker->ImeSifrant(), text));
    } else if (part == kSif2) {
        picker->SetValue2(code_of(picker->ImeSifrant(), text));
    } else if (part == kVec) {
        picker->SetValueVec(text);
    } else {
        const int tip = integer_or_zero(text);
        picker->setTip(tip >= mstEden && tip <= mstVec ? static_cast<TvMultiSifTip>(tip) : mstEden);
    }
}

}  // namespace

bool is_password_field(const QWidget* control) {
    const auto* e = qobject_cast<const QLineEdit*>(control);
    return e && e->echoMode() != QLineEdit::Normal;
}

std::vector<SetFieldValue> set_values_of(QWidget* control) {
    const QString name = control->objectName();
    if (name.isEmpty() || is_password_field(control)) return {};
    if (auto* e = qobject_cast<TVSifEdit*>(control)) return {{name, code_text(e->vrednost)}};
    if (auto* p = qobject_cast<TvMultiSif*>(control))
        return {{name + kSif1, code_text(p->Sif1()->vrednost)},
                {name + kSif2, code_text(p->Sif2()->vrednost)},
                {name + kVec, p->Vec()->text()},
                {name + kTip, QString::number(int(p->Tip()))}};
    if (auto* e = qobject_cast<TVNumericEdit*>(control)) return {{name, numeric_text(e)}};
    if (auto* e = qobject_cast<QLineEdit*>(control)) return {{name, e->text()}};
    if (auto* b = qobject_cast<QCheckBox*>(control))
        return {{name, b->isChecked() ? QStringLiteral("1") : QStringLiteral("0")}};
    if (auto* r = qobject_cast<EkranRadioGroup*>(control)) return {{name, QString::number(r->item_index())}};
    if (auto* c = qobject_cast<QComboBox*>(control)) return {{name, QString::number(c->currentIndex())}};
    if (auto* l = qobject_cast<QListWidget*>(control)) return {{name, checks_of(l)}};
    return {};
}

bool set_value_belongs_to(const QWidget* control, const QString& polje) {
    const QString name = control->objectName();
    if (name.isEmpty() || !polje.startsWith(name)) return false;
    if (qobject_cast<const TvMultiSif*>(control)) {
        const QString part = polje.mid(name.size());
        return part == kSif1 || part == kSif2 || part == kVec || part == kTip;
    }
    return polje.size() == name.size();
}

bool restore_set_value(QWidget* control, const QString& polje, const QString& vrednost) {
    if (!set_value_belongs_to(control, polje)) return false;
    if (is_password_field(control)) return true;  // a value stored by an older version stays out
    if (auto* p = qobject_cast<TvMultiSif*>(control)) {
        restore_picker(p, polje.mid(control->objectName().size()), vrednost);
        return true;
    }
    if (auto* e = qobject_cast<TVSifEdit*>(control)) {
        put_code(e, code_of(e->Ime_sifranta(), vrednost));
    } else if (auto* e = qobject_cast<TVNumericEdit*>(control)) {
        restore_numeric(e, vrednost);
    } else if (auto* e = qobject_cast<QLineEdit*>(control)) {
        e->setText(vrednost);
    } else if (auto* b = qobject_cast<QCheckBox*>(control)) {
        b->setChecked(vrednost == QLatin1String("1"));
    } else if (auto* r = qobject_cast<EkranRadioGroup*>(control)) {
        r->set_item_index(integer_or_zero(vrednost));
    } else if (auto* c = qobject_cast<QComboBox*>(control)) {
        c->setCurrentIndex(integer_or_zero(vrednost));
    } else if (auto* l = qobject_cast<QListWidget*>(control)) {
        restore_checks(l, vrednost);
    } else {
        return false;
    }
    return true;
}

void clear_set_value(QWidget* control) {
    if (auto* e = qobject_cast<TVSifEdit*>(control)) {
        put_code(e, empty_code_of(e->Ime_sifranta()));
    } else if (auto* p = qobject_cast<TvMultiSif*>(control)) {
        put_code(p->Sif1(), empty_code_of(p->ImeSifrant()));
        put_code(p->Sif2(), empty_code_of(p->ImeSifrant()));
        p->Vec()->clear();
    } else if (auto* e = qobject_cast<TVNumericEdit*>(control)) {
        e->Clear();
    } else if (auto* e = qobject_cast<QLineEdit*>(control)) {
        e->clear();
    } else if (auto* b = qobject_cast<QCheckBox*>(control)) {
        b->setChecked(false);
    } else if (auto* r = qobject_cast<EkranRadioGroup*>(control)) {
        r->set_item_index(0);
    } else if (auto* c = qobject_cast<QComboBox*>(control)) {
        c->setCurrentIndex(0);
    } else if (auto* l = qobject_cast<QListWidget*>(control)) {
        restore_checks(l, {});
    }
}

}  // namespace zeter
