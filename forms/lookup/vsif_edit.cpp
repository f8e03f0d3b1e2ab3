/*
 * Runs a code-entry edit that shows the bare code while focused and the code with its name once
 * left. Lookups go to the extension made in the constructor; without one the edit draws its text
 * from vrednost alone. A row change arrives through link_ and sets vrednost; typing goes back
 * through entry_changed, and a later post or exit has the extension check the entry. write_failed_
 * carries a refused write back to the post. The search in the in-memory list is separate: it
 * filters that dataset, sets vrednost and writes the key through web_link_.
 */
#include "forms/lookup/vsif_edit.h"

#include "core/db/dataset.h"
#include "core/memdata/mem_dataset.h"
#include "core/ui/messages.h"
#include "forms/keys/vc_key.h"
#include "forms/lookup/code_field_text.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>

namespace zeter {

namespace {

TSifrantEditExtensionsClass& registered_class() {
    static TSifrantEditExtensionsClass c;
    return c;
}

bool no_modifiers(Qt::KeyboardModifiers m) {
    return (m & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::NoModifier;
}

QString key_text(const db::Dataset& ds, int col) {
    const db::Row* row = ds.current_row();
    return row && col >= 0 ? ds.field(col).as_string() : QString();
}

}  // namespace

// ---------------------------------------------------------------------------------

TVSifButton::TVSifButton(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);  // TabStop false
    FSifButton = new QToolButton(this);
    FSifButton->setFocusPolicy(Qt::NoFocus);
    FSifButton->setText(QStringLiteral("…"));
    FSifButton->setCursor(Qt::ArrowCursor);
    FSifButton->installEventFilter(this);
    connect(FSifButton, &QToolButton::clicked, this, &TVSifButton::sif_click);
    resize(20, 25);
}

void TVSifButton::click() { FSifButton->click(); }

bool TVSifButton::eventFilter(QObject* watched, QEvent* event) {
    // The inner button takes no focus, so the press is watched here and the focus moved before the
    // click is fired; the event then goes on to the button.
    if (watched == FSifButton && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (FocusControl && FocusControl->isEnabled() && !FocusControl->hasFocus())
            FocusControl->setFocus(Qt::MouseFocusReason);
    }
    return QWidget::eventFilter(watched, event);
}

void TVSifButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || (event->key() == Qt::Key_F1 && no_modifiers(event->modifiers()))) {
        click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TVSifButton::resizeEvent(QResizeEvent*) {
    if (width() < 15)
        resize(15, height());
    FSifButton->setGeometry(rect());
}

// ---------------------------------------------------------------------------------

void TVSifEdit::RegisterExtensions(TSifrantEditExtensionsClass extensions_class) {
    registered_class() = std::move(extensions_class);
}

bool TVSifEdit::extensions_registered() { return static_cast<bool>(registered_class()); }

TVSifEdit::TVSifEdit(QWidget* parent) : QLineEdit(parent) {
    // The extension is made while the edit is half built: FButton is still null and no signal is
    // connected, so its constructor must not rely on either.
    if (registered_class())
        FExtensions = registered_class()(*this);
    FButton = new TVSifButton(this);
    FButton->FocusControl = this;
    FButton->resize(15, 17);
    connect(FButton, &TVSifButton::sif_click, this, [this] { SifClick(FButton); });
    const int h = fontMetrics().height() + fontMetrics().height() / 4 +
                  4 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 2;
    setMinimumHeight(h);
    place_button();
    connect(&link_, &FieldLink::data_changed, this, &TVSifEdit::field_shown);
    connect(this, &QLineEdit::textEdited, this, &TVSifEdit::entry_changed);
    link_.set_writer([this] { return commit_entry(); });
}

// The writer captures this edit and uses its extension, so it is taken out before the members are
// destroyed.
TVSifEdit::~TVSifEdit() { link_.set_writer({}); }

void TVSifEdit::setReadOnly(bool on) {
    // The two links and the base edit must agree. QLineEdit::setReadOnly is not virtual, so a call
    // through a QLineEdit pointer would leave the links unchanged.
    link_.set_read_only(on);
    web_link_.set_read_only(on);
    QLineEdit::setReadOnly(on);
}

// Another row (or a cancelled or posted edit): its code becomes the value and is shown.
void TVSifEdit::field_shown() {
    if (!link_.has_field())
        return;
    const db::Field f = link_.field();
    vrednost = f.is_null() ? QVariant() : QVariant(f.as_string().trimmed());
    Prikazi_opis(hasFocus());
}

bool TVSifEdit::write_code(const QVariant& code) {
    if (!link_.dataset() || link_.field_name().isEmpty())
        return true;
    const db::Field f = link_.field();
    const bool empty = !code.isValid() || code.isNull();
    // An equal code is not written, which spares the row a needless edit. Blanks at either end do
    // not count, so "12 " in the field equals "12"; a null field equals only an empty code.
    if (f.exists() && f.is_null() == empty && (empty || f.as_string().trimmed() == code.toString().trimmed()))
        return true;
    if (link_.write_value(empty ? QVariant() : code))
        return true;
    write_failed_ = true;
    show_error(link_.error());
    return false;
}

// Typing puts the bound dataset into edit mode, so that a post takes the entry.
void TVSifEdit::entry_changed() {
    if (link_.has_field() && !link_.editing() && !link_.edit())
        show_error(link_.error());
    link_.modified();
}

// A post while a typed code is pending: the extension's exit check takes it first.
bool TVSifEdit::commit_entry() {
    // The extension's DoExit returns nothing, so a refused write is learned from this flag,
    // cleared first so that an earlier failure does not block this post. The edit's own DoExit is
    // not used here: it would call update_record again and emit exited.
    write_failed_ = false;
    if (FExtensions)
        FExtensions->DoExit();
    return !write_failed_;
}

FormClass TVSifEdit::SifrantForma() const { return FExtensions ? FExtensions->GetSifrantForma() : nullptr; }
FormClass TVSifEdit::SifrantVnosForma() const { return FExtensions ? FExtensions->GetSifrantVnosForma() : nullptr; }
FormClass TVSifEdit::nSifrantForma() const { return FExtensions ? FExtensions->GetnSifrantForma() : nullptr; }
FormClass TVSifEdit::nSifrantVnosForma() const { return FExtensions ? FExtensions->GetnSifrantVnosForma() : nullptr; }

void TVSifEdit::SifClick(QObject* sender) {
    if (FExtensions && !link_.read_only())
        FExtensions->SifClick(sender);
}

void TVSifEdit::Prikazi_opis(bool code_only) {
    if (FExtensions) {
        FExtensions->PrikaziOpis(code_only);
        return;
    }
    const QString value = vrednost.isNull() ? QString() : vrednost.toString();
    const int type = vrednost.typeId();
    const bool integer = type == QMetaType::Int || type == QMetaType::LongLong;
    setText(code_only ? value : shown_code_text(value, QStringLiteral("???"), integer));
}

void TVSifEdit::DoExit() {
    if (FExtensions && link_.is_modified())
        link_.update_record();  // the extension's exit check, remembered as done
    else if (FExtensions)
        FExtensions->DoExit();
    else
        Prikazi_opis(false);
    emit exited();
}

void TVSifEdit::Isci() {
    if (FExtensions)
        FExtensions->Isci();
}

void TVSifEdit::OdpriFormo(const QString& filter) {
    if (FExtensions)
        FExtensions->OdpriFormo(filter);
}

bool TVSifEdit::Izbira_vnosa(QString& code) { return FExtensions && FExtensions->IzbiraVnosa(code); }

bool TVSifEdit::Izbira_vnosa2(QString& code, QString& code2, bool second_part) {
    return FExtensions && FExtensions->IzbiraVnosa2(code, code2, second_part);
}

void TVSifEdit::vp_prazna_keydown_klic(QObject* sender, quint16& key, Qt::KeyboardModifiers shift) {
    if (key == vk::F1 && no_modifiers(shift)) {
        SifClick(sender);
        // 0 tells the form that F1 is done with; with ok_iz_sifedit the form is given Return
        // instead and goes on as if that had been pressed.
        key = ok_iz_sifedit ? vk::Return : 0;
    } else if (key == vk::Return || key == vk::Up || key == vk::Down) {
        if (FExtensions)
            FExtensions->SetBlokada(true);  // the exit that follows is a move by key
    }
}

void TVSifEdit::keyPressEvent(QKeyEvent* event) {
    if (!Izklopi_brisanje_zvezdica && (event->key() == Qt::Key_Asterisk || event->text() == QLatin1String("*"))) {
        if (!link_.read_only()) {
            // clear does not emit textEdited, so entry_changed is called by hand; otherwise the
            // cleared text would not count as a change.
            clear();
            entry_changed();
        }
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return stops here, so the base class emits neither returnPressed nor editingFinished for
        // it.
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_F1 && no_modifiers(event->modifiers())) {
        SifClick(this);
        return;
    }
    const QString typed = event->text();
    // Backspace has a control character as its text, hence the exclusion. The string keeps what
    // was typed since the edit got the focus, even if the text was changed meanwhile.
    if (!typed.isEmpty() && event->key() != Qt::Key_Backspace)
        DataMatrixStr += typed;
    QLineEdit::keyPressEvent(event);
}

void TVSifEdit::focusInEvent(QFocusEvent* event) {
    // The bare code is shown before selecting, since setText drops the selection.
    Prikazi_opis(true);
    stara_sifra = vrednost.isNull() ? QString() : vrednost.toString();
    selectAll();
    DataMatrixStr.clear();
    QLineEdit::focusInEvent(event);
    if (event->reason() != Qt::MouseFocusReason)
        selectAll();
}

void TVSifEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;  // a menu or another window: the field is not left
    DoExit();
}

void TVSifEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    place_button();
}

void TVSifEdit::place_button() {
    const int w = FButton->width();
    // In an edit 200 wide a button of 15 starts at 183, and the text margin of 17 keeps the text
    // from running under it.
    FButton->setGeometry(width() - w - 2, 2, w, qMax(0, height() - 4));
    setTextMargins(0, 0, w + 2, 0);
}

// ---------------------------------------------------------------------------------
// The in-memory code list

void TVSifEdit::write_web_key(const QVariant& value) {
    if (WebDataSourceKljuc.isEmpty() || !web_link_.dataset())
        return;
    web_link_.set_field_name(WebDataSourceKljuc);
    if (!web_link_.write_value(value))
        show_error(web_link_.error());
}

// Looks for an exact key first, then for keys containing the text. With keys 10, 110 and 205,
// typing 10 takes 10 at once, 20 leaves only 205 and takes it, and 1 leaves two rows and opens the
// form for the choice.
void TVSifEdit::IsciSifraString(const QString& text) {
    memdata::MemDataset* ds = WebDataSetSifrant;
    if (!ds || !ds->active() || ds->total_count() == 0)
        return;
    if (text == QLatin1String("(0) ???"))
        return;
    if (text.contains(u'(') && text.contains(u')') && !text.contains(u'?'))
        return;  // a shown description
    const bool all_fields = text.startsWith(QLatin1String("//"));
    if (all_fields)
        FiltrirajWebSifrantPoVsehPoljih(text);
    const int key = ds->field_index(WebSifrantKljuc);
    if (!text.isEmpty() && text != QLatin1String("0")) {
        QString result;
        bool found = false;
        for (int i = 0; key >= 0 && i < ds->record_count(); ++i) {
            ds->move_to(i);
            if (key_text(*ds, key).compare(text, Qt::CaseInsensitive) == 0) {
                result = key_text(*ds, key);
                found = true;
                break;
            }
        }
        if (!found && !all_fields && key >= 0) {
            // key and text are captured by value, because the filter can stay in place after this
            // function has returned.
            ds->set_filter([key, text](const db::Row& row) {
                return row[static_cast<std::size_t>(key)].toString().contains(text, Qt::CaseInsensitive);
            });
            const int matches = ds->record_count();
            if (matches > 1) {
                OdpriFormo(QString());
                return;  // the list stays filtered for the choice
            }
            if (matches == 1) {
                // The key is read before the filter is cleared, while the single match is the
                // current row.
                ds->first();
                result = key_text(*ds, key);
                vrednost_nastavljena = true;
            }
            ds->set_filter({});
        }
        if (!result.isEmpty()) {
            vrednost = result;
        } else {
            const QString current = key_text(*ds, key);
            vrednost = current.trimmed().isEmpty() ? QVariant(0) : QVariant(current);
        }
        if (!WebDataSourceKljuc.isEmpty() && !result.isEmpty()) {
            write_web_key(result);
            Prikazi_opis(false);
            // Set again, since the writing and the display above can reach code that changes
            // vrednost.
            vrednost = result;
        } else if (!WebDataSourceKljuc.isEmpty() && web_link_.dataset()) {
            web_link_.set_field_name(WebDataSourceKljuc);
            web_link_.edit();
        }
    } else {
        write_web_key(QString());
        vrednost = 0;
    }
    vrednost_nastavljena = true;
}

void TVSifEdit::FiltrirajWebSifrantPoVsehPoljih(const QString& text) {
    memdata::MemDataset* ds = WebDataSetSifrant;
    if (!ds)
        return;
    // The text must start with the two slashes, since its first two characters are cut off
    // unchecked; slashes alone bring all rows back.
    if (text.size() == 2) {
        ds->set_filter({});
        return;
    }
    const QString search = text.mid(2);
    bool is_number = false;
    // For 12 after the slashes, a text column must contain 12 and an integer column must equal it,
    // so 120 is found in text only. For abc the integer columns are left out.
    const int number = search.toInt(&is_number);
    std::vector<int> like_cols, equal_cols;
    for (int i = 0; i < ds->field_count(); ++i) {
        const db::FieldType t = ds->field_def(i).type;
        if (t == db::FieldType::VarChar || t == db::FieldType::Char)
            like_cols.push_back(i);
        else if (t == db::FieldType::Integer && is_number && number != -1)
            equal_cols.push_back(i);
    }
    if (like_cols.empty() && equal_cols.empty()) {
        ds->set_filter({});  // nothing to search in: every row
        return;
    }
    ds->set_filter([like_cols, equal_cols, search, number](const db::Row& row) {
        for (int c : like_cols)
            if (row[static_cast<std::size_t>(c)].toString().contains(search, Qt::CaseInsensitive))
                return true;
        for (int c : equal_cols) {
            const QVariant& v = row[static_cast<std::size_t>(c)];
            // An invalid value would convert to 0 and so match a search for 0.
            if (v.isValid() && v.toLongLong() == number)
                return true;
        }
        return false;
    });
}

}  // namespace zeter
