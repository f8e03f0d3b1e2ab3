// What the parameter dialog does while the user works in it: the function keys, the
// moves with PgUp/PgDn and Ctrl+Home/End, the fields' enter, exit and click handling,
// the F1 lookups and the file and folder choices.
#include "core/files/folder_access.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "forms/base/action_images.h"
#include "forms/combos/vcombo_box.h"
#include "forms/controls/vnumeric_edit.h"
#include "forms/dialogs/folder_dialogs.h"
#include "forms/lookup/vsif_edit.h"
#include "paramdialog/ekran/form_ekran.h"
#include "paramdialog/ekran/radio_group.h"
#include "paramdialog/layout/path_button.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>

namespace zeter::paramdialog {

namespace {

using namespace ekran_kind;

bool no_modifiers(Qt::KeyboardModifiers shift) { return shift_state(shift) == Qt::NoModifier; }

// isVisible is also false while a parent is hidden, so a key cannot press a button the user does
// not see. Null counts as unusable.
bool usable(QPushButton* b) { return b && b->isVisible() && b->isEnabled(); }

}  // namespace

// ---------------------------------------------------------------------------------
// Finding rows

std::vector<QWidget*> TForm_ekran::row_widgets() const {
    std::vector<QWidget*> out;
    for (const TEkranPage& p : model_.buf_stran) {
        // The cast is unchecked: each page's sb has to be a QScrollArea that already holds its
        // content widget.
        QWidget* rows = static_cast<QScrollArea*>(p.sb)->widget();
        // Only direct children are rows; the parts inside a compound control stay with that
        // control.
        for (QWidget* w : rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) out.push_back(w);
    }
    return out;
}

// Entries count from 1, so 0 is free to mean "not found". The match is by exact pointer on obj1 or
// obj2; a child inside a control, or an entry's label, gives 0.
int TForm_ekran::entry_index_of(const QWidget* w) const {
    if (!w) return 0;
    for (int i = 1; i <= model_.max_buf; ++i)
        if (model_.buf[i].obj1 == w || model_.buf[i].obj2 == w) return i;
    return 0;
}

// The result points into model_.buf itself, so it must not outlive the entries.
const TEkranEntry* TForm_ekran::entry_of(const QWidget* w) const {
    const int i = entry_index_of(w);
    return i ? &model_.buf[i] : nullptr;
}

// Unlike entry_index_of, this also accepts the focus inside a control, on one of its inner
// widgets. The second field counts only when preveri_obj2 is set; 0 means that no entry is active.
int TForm_ekran::ix_aktiven_buf_obj(bool preveri_obj2) const {
    const QWidget* active = QApplication::focusWidget();
    if (!active) return 0;
    for (int i = 1; i <= model_.max_buf; ++i) {
        const TEkranEntry& e = model_.buf[i];
        if (e.obj1 && (e.obj1 == active || e.obj1->isAncestorOf(active))) return i;
        if (preveri_obj2 && e.obj2 && (e.obj2 == active || e.obj2->isAncestorOf(active))) return i;
    }
    return 0;
}

FolderContext TForm_ekran::folder_context() const {
    FolderContext ctx;
    ctx.working = current_company().direktorij;
    // Without a company folder the current directory stands in, with a slash added at its end.
    if (ctx.working.isEmpty()) ctx.working = QDir::currentPath() + QLatin1Char('/');
    ctx.block = folder_block_on();
    ctx.offer_local = read_setting(QString(), QStringLiteral("Ponudi mapo lokalnega diska"), 0).toInt() != 0;
    ctx.usable = [](const QString& folder) { return QFileInfo(folder).isDir(); };
    return ctx;
}

// ---------------------------------------------------------------------------------
// Field events

void TForm_ekran::bind_events(QWidget* control) {
    control->installEventFilter(this);
    // Each control reports its exit by one route: these three classes through their own signal,
    // the others through FocusOut in eventFilter. Using both for one control would run field_left
    // twice for a single exit.
    if (auto* numeric = qobject_cast<TVNumericEdit*>(control)) {
        connect(numeric, &TVNumericEdit::OnExit, this, [this, numeric] { field_left(numeric); });
    } else if (auto* code = qobject_cast<TVSifEdit*>(control)) {
        connect(code, &TVSifEdit::exited, this, [this, code] { field_left(code); });
    } else if (auto* combo = qobject_cast<TVComboBox*>(control)) {
        connect(combo, &TVComboBox::exited, this, [this, combo] { field_left(combo); });
    } else {
        control->setProperty("ekran_exit_filter", true);
    }
    // Check boxes use clicked, which also covers the space bar and is not emitted by setChecked in
    // code.
    if (auto* box = qobject_cast<QCheckBox*>(control))
        connect(box, &QCheckBox::clicked, this, [this, box] { control_clicked(box); });
}

// The filter only watches. Each event goes on to the base class, so the control still handles it
// afterwards.
bool TForm_ekran::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w) {
        switch (event->type()) {
        case QEvent::FocusIn:
            field_entered(w);
            break;
        case QEvent::FocusOut: {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // Opening a popup or switching to another window does not count as leaving the field;
            // the user is expected back in it.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
                w->property("ekran_exit_filter").toBool())
                field_left(w);
            break;
        }
        case QEvent::MouseButtonRelease:
            // The filter runs before the control handles the release, so a button would still show
            // its old state here. Buttons and radio groups are therefore left out; check boxes
            // come through their clicked signal instead.
            if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<EkranRadioGroup*>(w)) control_clicked(w);
            break;
        case QEvent::MouseButtonDblClick:
            if (auto* label = qobject_cast<QLabel*>(w)) {
                // entry_index_of knows only obj1 and obj2, so a caption has to be searched for by
                // lab.
                for (int i = 1; i <= model_.max_buf; ++i)
                    if (model_.buf[i].lab == label && model_.buf[i].DblClick_proc) {
                        model_.buf[i].DblClick_proc(label);
                        break;
                    }
            }
            break;
        default:
            break;
        }
    }
    return Tvf_n_prazna::eventFilter(watched, event);
}

// A password field after which the dialog asks nothing more: Enter there confirms, as F9
// does (a one-field password dialog, or the last field of a password change).
bool TForm_ekran::last_password_field(int ix) const {
    const auto* edit = qobject_cast<const QLineEdit*>(model_.buf[ix].obj1);
    if (!edit || edit->echoMode() != QLineEdit::Password)
        return false;
    // Later entries without an obj1 ask for nothing and do not count. With password fields in
    // entries 1, 2 and 3 and none after them, only 3 gives true.
    for (int i = ix + 1; i <= model_.max_buf; ++i)
        if (model_.buf[i].obj1)
            return false;
    return true;
}

void TForm_ekran::field_entered(QWidget* control) {
    // The default mark is dropped first, so that it cannot stay on from the previous field; the
    // loop sets it again only for an entry that wants it.
    Potrdi->setDefault(false);
    // While addr_spremenljivke is set, entering and leaving run no entry handling; only the
    // default mark above is cleared.
    if (model_.addr_spremenljivke) return;
    for (int i = 1; i <= model_.max_buf; ++i) {
        const TEkranEntry& e = model_.buf[i];
        if (e.obj1 != control) continue;
        Potrdi->setDefault(e.PrivzetF9 || last_password_field(i));
        // Keeps the lower bound as it was before editing. range_from_left needs it to compare the
        // old and the new value.
        if (e.tip == sifrant_od_do_i && e.svetuj_vrednost2)
            on_enter_v = static_cast<TVSifEdit*>(control)->vrednost;
        break;
    }
}

void TForm_ekran::field_left(QWidget* control) {
    if (model_.addr_spremenljivke) return;
    const int ix = entry_index_of(control);
    if (!ix) return;
    const TEkranEntry& e = model_.buf[ix];
    // Only the first field of a range can suggest a value for the second. Leaving obj2 takes the
    // ordinary path below.
    if (e.tip == sifrant_od_do_i && e.obj1 == control) {
        range_from_left(ix);
        return;
    }
    // The name is refreshed before exit_proc, so the handler already finds Firma_Naziv for the
    // code just typed.
    if (e.tip == sif_tabela) show_table_name(ix);
    if (model_.buf[ix].exit_proc) model_.buf[ix].exit_proc(control);
}

void TForm_ekran::range_from_left(int ix) {
    TEkranEntry& e = model_.buf[ix];
    auto* from = static_cast<TVSifEdit*>(e.obj1);
    auto* to = static_cast<TVSifEdit*>(e.obj2);
    bool copied = false;
    if (e.svetuj_vrednost2) {
        // Text that is not a whole number counts as 0: " 12 " gives 12, while an empty field or
        // "A7" gives 0.
        auto as_int = [](const QVariant& v) {
            bool ok = false;
            const int n = v.toString().trimmed().toInt(&ok);
            return ok ? n : 0;
        };
        // The decision rests on three numbers: the lower bound now, the lower bound on entry and
        // the present upper bound. No result leaves the upper field as it is.
        if (const std::optional<int> s = suggest_range_to(as_int(from->vrednost), as_int(on_enter_v), as_int(to->vrednost))) {
            to->vrednost = *s;
            to->Prikazi_opis(false);
            copied = true;
        }
    }
    if (e.exit_proc) {
        // The upper field is reported only when it was filled in here, and before the lower one,
        // so the handler for the lower field runs after both values are in place.
        if (copied) e.exit_proc(to);
        e.exit_proc(from);
    }
}

void TForm_ekran::control_clicked(QWidget* control) {
    const int ix = entry_index_of(control);
    if (ix && model_.buf[ix].click_proc && (qobject_cast<QAbstractButton*>(control) || qobject_cast<EkranRadioGroup*>(control))) {
        model_.buf[ix].click_proc(control);
        // The handler may have moved the focus, so it is read again after the call. If it is still
        // on the control or inside it, nothing more is needed; otherwise the entry's first field
        // gets it below.
        QWidget* focus = QApplication::focusWidget();
        if (focus == control || (focus && control->isAncestorOf(focus))) return;
    } else if (qobject_cast<QCheckBox*>(control)) {
        return;
    } else if (ix && control == model_.buf[ix].obj2 && control->isEnabled() &&
               (control->focusPolicy() & Qt::ClickFocus)) {
        return;  // a range's second field keeps the focus the click gave it
    }
    if (ix) {
        QWidget* first = model_.buf[ix].obj1;
        // A first field that is disabled or takes no focus is passed over, and the focus stays
        // where it is.
        if (first && first->focusPolicy() != Qt::NoFocus && first->isEnabled() && QApplication::focusWidget() != first)
            first->setFocus(Qt::MouseFocusReason);
    }
}

void TForm_ekran::focus_control(QWidget* w) {
    if (!w) return;
    if (pc) {
        // The page is brought to the front before setFocus, because a widget on a hidden page
        // cannot take the focus at once. Tabs and buf_stran share the same order; without tabs pc
        // is null and this step is skipped.
        for (int i = 0; i < int(model_.buf_stran.size()); ++i)
            if (model_.buf_stran[i].sb->isAncestorOf(w)) pc->setCurrentIndex(i);
    }
    w->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------
// Keys

void TForm_ekran::vc_keyF9(QObject*, quint16& key, Qt::KeyboardModifiers shift) {
    if (!usable(Potrdi)) return;
    key = 0;
    // The modifiers are stored before the click so that whatever the click starts can read them.
    // F9 therefore works with Alt, Ctrl or Shift held, where F5 and F7 accept no modifier.
    f9_alt = shift.testFlag(Qt::AltModifier);
    f9_ctrl = shift.testFlag(Qt::ControlModifier);
    f9_shift = shift.testFlag(Qt::ShiftModifier);
    model_.f5_izpis = false;
    // The focus goes to the button first, which makes the edited field run its exit handling
    // before the confirmation. If focus_button returns false there is no click, yet the key stays
    // consumed.
    if (!focus_button(Potrdi)) return;
    Potrdi->click();
}

void TForm_ekran::vc_keyF5(QObject*, quint16& key, Qt::KeyboardModifiers shift) {
    // The shortcut on actIzpis decides whether F5 or F7 presses Izpisi. If it is not F5, the key
    // is left untouched here and vc_keyF7 makes the matching test.
    if (!no_modifiers(shift) || !usable(Izpisi) || actIzpis->shortcut() != QKeySequence(Qt::Key_F5)) return;
    key = 0;
    if (!focus_button(Izpisi)) return;
    Izpisi->click();
}

void TForm_ekran::vc_keyF7(QObject*, quint16& key, Qt::KeyboardModifiers shift) {
    if (!no_modifiers(shift)) return;
    // F7 has three possible uses and the first that fits wins: Izpisi if its shortcut is F7, then
    // clearing the values, then Nazaj if its shortcut is F7.
    if (usable(Izpisi) && actIzpis->shortcut() == QKeySequence(Qt::Key_F7)) {
        key = 0;
        if (!focus_button(Izpisi)) return;
        Izpisi->click();
    } else if (btnBrisiVrednosti && usable(btnBrisiVrednosti)) {
        key = 0;
        btnBrisiVrednosti->click();
    } else if (usable(Nazaj) && actNazaj->shortcut() == QKeySequence(Qt::Key_F7)) {
        key = 0;
        model_.f5_izpis = false;
        // Taking the focus to Nazaj lets the edited field run its exit handling before the click.
        Nazaj->setFocus(Qt::OtherFocusReason);
        Nazaj->click();
    }
}

void TForm_ekran::vc_keyF11(QObject*, quint16& key, Qt::KeyboardModifiers shift) {
    // The modifiers must match exactly: plain F11, Alt or Ctrl each pick their button. A
    // combination such as Ctrl+Alt picks none and leaves the key unconsumed.
    const Qt::KeyboardModifiers mods = shift_state(shift);
    QPushButton* button = mods == Qt::NoModifier       ? btnNastavitveIzberi
                          : mods == Qt::AltModifier     ? btnNastavitveShrani
                          : mods == Qt::ControlModifier ? btnNastavitveShraniKot
                                                        : nullptr;
    if (!button || !usable(button)) return;
    key = 0;
    button->click();
}

void TForm_ekran::vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) {
    if (!usable(Prekini)) return;
    key = 0;
    // Cancelling checks no field: the focus stays where it is.
    Prekini->click();
}

void TForm_ekran::vc_keyReturn(QObject* sender, quint16& key, Qt::KeyboardModifiers shift) {
    // Enter confirms only while Potrdi is the default button, a mark that field_entered decides
    // again whenever a bound field gets the focus.
    if (Potrdi->isDefault() && usable(Potrdi)) {
        key = 0;
        Potrdi->click();
        return;
    }
    // Memos keep Enter for their lines.
    if (qobject_cast<QPlainTextEdit*>(QApplication::focusWidget())) return;
    FormServices::vc_keyReturn(sender, key, shift);
}

void TForm_ekran::vc_keyPgUp(QObject*, quint16& key, Qt::KeyboardModifiers shift) {
    if (shift_state(shift) == Qt::ControlModifier && pc && model_.max_stran >= 1) {
        key = 0;
        // The index is held at the first tab: on tab 0 Ctrl+PgUp stays there and only moves the
        // focus to the first field.
        pc->setCurrentIndex(std::max(0, pc->currentIndex() - 1));
        focus_first_of_page(pc->currentIndex());
        return;
    }
    // Also reached with Ctrl when there are no tabs to turn. The key is consumed even if no field
    // can be reached.
    key = 0;
    move_within_page(vk::PgUp);
}

void TForm_ekran::vc_keyPgDn(QObject*, quint16& key, Qt::KeyboardModifiers shift) {
    if (shift_state(shift) == Qt::ControlModifier && pc && model_.max_stran >= 1) {
        key = 0;
        // The index is held at the last tab: with three tabs, index 2 gives min(2, 3) = 2.
        pc->setCurrentIndex(std::min(pc->count() - 1, pc->currentIndex() + 1));
        focus_first_of_page(pc->currentIndex());
        return;
    }
    key = 0;
    move_within_page(vk::PgDn);
}

void TForm_ekran::vc_keyHome(QObject*, quint16& key, Qt::KeyboardModifiers shift) {
    // Home without Ctrl is left to the field, for its own text cursor.
    if (!shift.testFlag(Qt::ControlModifier)) return;
    key = 0;
    move_within_page(vk::Home);
}

void TForm_ekran::vc_keyEnd(QObject*, quint16& key, Qt::KeyboardModifiers shift) {
    // As with Home, the plain key stays with the field.
    if (!shift.testFlag(Qt::ControlModifier)) return;
    key = 0;
    move_within_page(vk::End);
}

void TForm_ekran::focus_first_of_page(int page) {
    // Takes the lowest-numbered entry of the page that can have the focus. If there is none, the
    // focus does not move.
    for (int i = 1; i <= model_.max_buf; ++i) {
        const TEkranEntry& e = model_.buf[i];
        if (e.stran == page && e.obj1 && e.obj1->isEnabled() && e.obj1->focusPolicy() != Qt::NoFocus) {
            e.obj1->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void TForm_ekran::move_within_page(int key) {
    const int a = ix_aktiven_buf_obj(true);
    if (!a) return;
    const int page = model_.buf[a].stran;
    const TEkranPage& p = model_.buf_stran[page];
    // Only an enabled first field on the same page can be a target, so these moves never turn the
    // page.
    auto target = [&](int i) {
        const TEkranEntry& e = model_.buf[i];
        return e.stran == page && e.obj1 && e.obj1->isEnabled();
    };
    int found = 0;
    if (key == vk::PgDn || key == vk::PgUp) {
        const int step = key == vk::PgDn ? 1 : -1;
        int counted = 0;
        // Moves up to ten usable fields; disabled ones are skipped without being counted. From
        // entry 3 with 1 to 20 all usable, PgDn stops at 13. If the page ends sooner, found holds
        // the last usable entry passed, so the move goes as far as it can.
        for (int i = a + step; i >= p.min_buf_ix && i <= p.max_buf_ix && i >= 1 && i <= model_.max_buf; i += step) {
            if (!target(i)) continue;
            found = i;
            if (++counted == 10) break;
        }
    } else if (key == vk::Home) {
        // The search stops short of the current entry, so Ctrl+Home moves only upwards and does
        // nothing on the first usable field. Ctrl+End below mirrors this from the other end.
        for (int i = p.min_buf_ix; i < a && !found; ++i)
            if (i >= 1 && target(i)) found = i;
    } else {
        for (int i = p.max_buf_ix; i > a && !found; --i)
            if (i <= model_.max_buf && target(i)) found = i;
    }
    if (!found) return;
    // The exit handling of the current field runs here, while that field still has the focus.
    if (QWidget* current = QApplication::focusWidget()) field_left(current);
    model_.buf[found].obj1->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------
// F1 lookups

void TForm_ekran::vc_keyF1(QObject*, quint16& key, Qt::KeyboardModifiers) {
    QWidget* focused = QApplication::focusWidget();
    const int ix = entry_index_of(focused);
    if (!ix) return;
    TEkranEntry& e = model_.buf[ix];
    // Tells the second field of a pair from the first; it matters below for a negative result.
    const bool second = e.obj2 == focused && e.obj1 != focused;
    if (qobject_cast<TVSifEdit*>(focused)) return;  // code lists open themselves
    bool looked_up = false;
    if (e.proc_f1) {
        key = 0;
        // proc_f1 has two in-out arguments. Dates, amounts and texts travel in value, other whole
        // numbers in leto; the argument that does not apply keeps its empty or zero start value.
        QVariant value;
        int leto = 0;
        if (auto* edit = qobject_cast<TVNumericEdit*>(focused)) {
            const bool date = e.tip == datum || e.tip == dva_datuma;
            if (date)
                value = edit->AsDate();
            else if (e.tip == realno || e.tip == dva_zneska)
                value = edit->AsFloat();
            else
                leto = edit->AsInteger();
            e.proc_f1(value, leto);
            // The result returns by the same route it went out. For whole numbers a negative leto
            // leaves the first field unchanged: -1 is not written there, but a second field does
            // take it.
            if (date)
                edit->setAsDate(value.toDate());
            else if (e.tip == realno || e.tip == dva_zneska)
                edit->setNumericValue(value.toDouble());
            else if (leto >= 0 || second)
                edit->setNumericValue(leto);
            if (e.tip == sif_tabela) show_table_name(ix);
        } else if (auto* line = qobject_cast<QLineEdit*>(focused)) {
            value = line->text();
            e.proc_f1(value, leto);
            line->setText(value.toString());
            line->setCursorPosition(int(line->text().size()));
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(focused)) {
            value = memo->toPlainText();
            e.proc_f1(value, leto);
            memo->setPlainText(value.toString());
        }
        // Set whether or not proc_f1 changed the value, so the focus may move on in either case.
        // choose_table_code below instead returns false when nothing was chosen, and the focus
        // stays.
        looked_up = true;
    } else if (e.tip == sif_tabela && e.ProcOnF1) {
        key = 0;
        looked_up = choose_table_code(ix);
    }
    if (looked_up && PoF1PremakniNaprej) focusNextChild();
}

// ---------------------------------------------------------------------------------
// File and folder choices

void TForm_ekran::choose_file(int ix) {
    TEkranEntry& e = model_.buf[ix];
    auto* edit = static_cast<QLineEdit*>(e.obj1);
    const FolderContext ctx = folder_context();
    QString file = edit->text();
    const QFileInfo current(file);
    // With the folder block on, a path outside the working folder keeps only its file name:
    // C:/other/a.pdf with the working folder D:/firm/ starts the dialog at D:/firm/a.pdf.
    if (ctx.block && !file.isEmpty() && !path_inside_folder(file, ctx.working))
        file = QDir(ctx.working).filePath(current.fileName());
    const QString filter = QStringLiteral(
        "Vse datoteke|*.*|Slike|*.jpg; *.jpeg; *.gif; *.bmp; *.png|PDF datoteke|*.pdf|ZIP datoteke|*.zip; *.rar; "
        "*.ace|XLS datoteke|*.xls; *.xlsx|DBF datoteke|*.dbf");
    if (open_file_dialog(file, {}, filter)) {
        // Checked again after the dialog, since the user can browse to another folder inside it. A
        // refused file leaves the field as it was.
        if (ctx.block && !path_inside_folder(file, ctx.working))
            show_error(QStringLiteral("Nimate dostopa do izbrane mape!"));
        else
            edit->setText(file);
    }
    // A file dialog can change the current directory of the process; this sets it back to the
    // working folder.
    if (!ctx.working.isEmpty()) QDir::setCurrent(ctx.working);
}

void TForm_ekran::choose_folder_for(int ix) {
    TEkranEntry& e = model_.buf[ix];
    control_clicked(e.obj1);
    // The path button is the second control when the entry has one, otherwise the first. One of
    // them has to be a QPushButton, as the result is used without a test.
    auto* button = qobject_cast<QPushButton*>(e.obj2 ? e.obj2 : e.obj1);
    // The full path is kept in the button's "folder" property, and the next choice starts from
    // there rather than from the caption.
    QString folder = button->property("folder").toString();
    bool cancelled = false;
    zeter::choose_folder(folder, cancelled);
    if (!cancelled && !folder.isEmpty()) {
        show_path_on_button(button, folder);
        button->setProperty("folder", folder);
        if (auto* edit = qobject_cast<QLineEdit*>(e.obj1)) edit->setText(folder);
    }
    const QString working = current_company().direktorij;
    if (!working.isEmpty()) QDir::setCurrent(working);
}

// ---------------------------------------------------------------------------------
// The two upper buttons and the field search

void TForm_ekran::nastavi(ime_procedure kaj, const QString& ime, int kateri_gumb, int ImageIndex) {
    QPushButton* button = nullptr;
    QAction* action = nullptr;
    // Button 1 keeps its present caption when ime is empty, while button 2 falls back to
    // "Navodila". Any other number changes nothing.
    if (kateri_gumb == 1) {
        shr_ime_procedure = std::move(kaj);
        button = Nastavitve;
        action = actNastavitve;
        if (!ime.isEmpty()) actNastavitve->setText(ime);
    } else if (kateri_gumb == 2) {
        shr_ime_proc_navodila = std::move(kaj);
        button = Btn_Navodila;
        action = actNavodila;
        actNavodila->setText(ime.isEmpty() ? QStringLiteral("Navodila") : ime);
    } else {
        return;
    }
    // An ImageIndex of -1 keeps the present icon.
    if (ImageIndex != -1) {
        action->setProperty("ImageIndex", ImageIndex);
        action->setIcon(action_image(ImageIndex));
        button->setIcon(action->icon());
    }
    button->setText(kateri_gumb == 1 ? actNastavitve->text() : actNavodila->text());
    button->show();
    // The width follows the caption plus 20 pixels, so this has to come after setText.
    button->resize(text_width(button->text()) + 20, button->height());
}

void TForm_ekran::search_fields() {
    const QString needle = IskanjePolja.trimmed().toUpper();
    // The search text is read from the last entry, so the search field must stay last in the
    // model. If that entry is no line edit, IskanjePolja keeps its earlier value.
    const int ix = model_.max_buf;
    if (auto* e = qobject_cast<QLineEdit*>(model_.buf[ix].obj1)) IskanjePolja = e->text();
    const QString text = IskanjePolja.trimmed().toUpper();
    (void)needle;
    for (int i = 1; i <= model_.max_buf; ++i) {
        const TEkranEntry& e = model_.buf[i];
        // A check box carries its own caption and is highlighted itself; other entries are marked
        // on their label. Entries with neither are skipped.
        QWidget* w = qobject_cast<QCheckBox*>(e.obj1) ? e.obj1 : e.lab;
        if (!w) continue;
        const QString caption = qobject_cast<QCheckBox*>(w) ? static_cast<QCheckBox*>(w)->text() : e.legenda;
        // An empty search matches nothing, so it clears the highlights of the previous one.
        const bool hit = !text.isEmpty() && caption.toUpper().contains(text);
        // A label paints no background of its own without this, and the palette colour below would
        // not show.
        w->setAutoFillBackground(hit);
        QPalette pal = w->palette();
        // Both colours come from the dialog's palette, not the widget's, whose Window colour may
        // still be the highlight of an earlier search.
        pal.setColor(QPalette::Window, hit ? palette().color(QPalette::Highlight) : palette().color(QPalette::Window));
        w->setPalette(pal);
    }
}

}  // namespace zeter::paramdialog
