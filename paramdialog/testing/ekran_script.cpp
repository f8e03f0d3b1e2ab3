/*
 * Plays queued test steps into a parameter dialog while it is shown modally. The script filters
 * the application's events; when a dialog is shown, a zero timer makes play run from the event
 * loop. There play takes the front step off the queue and hands it a driver, which finds controls
 * by name and works them through focus changes, key events and direct calls. A dialog that stays
 * open is scheduled again for the next step.
 */
#include "paramdialog/testing/ekran_script.h"

#include "forms/interfaces/param_dialog.h"
#include "forms/lookup/vsif_edit.h"
#include "paramdialog/ekran/radio_group.h"
#include "paramdialog/register_paramdialog.h"
#include "testsupport/window_check.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QAbstractSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace zeter::test {

namespace {

// Events are processed at once so that the window is active before the caller sets a focus or
// sends a key.
void activate(QWidget* window) {
    QApplication::setActiveWindow(window);
    window->activateWindow();
    QCoreApplication::processEvents();
}

}  // namespace

// The failure does not stop the test, so callers have to handle the null result themselves.
QWidget* EkranDriver::field(const QString& name) {
    QWidget* w = dialog_.control(name);
    if (!w) ADD_FAILURE() << "the dialog has no control " << name.toStdString();
    return w;
}

void EkranDriver::focus(const QString& name) {
    QWidget* w = field(name);
    if (!w) return;
    activate(&dialog_);
    w->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
}

void EkranDriver::set_text(const QString& name, const QString& text) {
    QWidget* w = field(name);
    if (!w) return;
    // The field must have the focus first; otherwise moving it to Potrdi below would not count as
    // leaving this field.
    focus(name);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(text);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
        memo->setPlainText(text);
    } else {
        ADD_FAILURE() << name.toStdString() << " holds no text";
        return;
    }
    // Leaving the field runs its exit handling (date completion, exit procedures).
    dialog_.Potrdi->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
}

void EkranDriver::type(const QString& name, const QString& text) {
    focus(name);
    QWidget* w = QApplication::focusWidget();
    if (!w) return;
    for (QChar c : text) {
        // A character outside ASCII, such as "č", has no plain key for keyClicks, so it is sent as
        // an event that carries its text and an unknown key.
        if (c.unicode() < 128)
            QTest::keyClicks(w, QString(c));
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void EkranDriver::set_check(const QString& name, bool on) {
    auto* box = qobject_cast<QCheckBox*>(field(name));
    if (!box) return;
    focus(name);
    // click() toggles, so it is called just when the state differs; unlike setChecked it also
    // emits clicked.
    if (box->isChecked() != on) box->click();
}

void EkranDriver::set_item_check(const QString& name, int item, bool on) {
    auto* list = qobject_cast<QListWidget*>(field(name));
    if (!list || item < 0 || item >= list->count()) {
        ADD_FAILURE() << name.toStdString() << " has no item " << item;
        return;
    }
    focus(name);
    list->setCurrentRow(item);
    // Space acts on the current item of the focused list, which is why focus and row are set
    // first. The state is read again afterwards, so an item that ignores the key fails the test.
    if ((list->item(item)->checkState() == Qt::Checked) != on) press(Qt::Key_Space);
    if ((list->item(item)->checkState() == Qt::Checked) != on) ADD_FAILURE() << "Space left item " << item << " as it was";
}

void EkranDriver::click(const QString& name) {
    auto* button = qobject_cast<QAbstractButton*>(field(name));
    if (!button) return;
    focus(name);
    button->click();
    QCoreApplication::processEvents();
}

void EkranDriver::set_choice(const QString& name, int index) {
    QWidget* w = field(name);
    focus(name);
    if (auto* radio = qobject_cast<EkranRadioGroup*>(w)) {
        radio->set_item_index(index);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        combo->setCurrentIndex(index);
        // Qt emits activated for a user's choice but not for setCurrentIndex, so handlers of that
        // signal would otherwise not run.
        emit combo->activated(index);
    } else if (w) {
        ADD_FAILURE() << name.toStdString() << " is no choice";
    }
}

void EkranDriver::set_code(const QString& name, const QVariant& code) {
    auto* edit = qobject_cast<TVSifEdit*>(field(name));
    if (!edit) return;
    focus(name);
    edit->vrednost = code;
    dialog_.Potrdi->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
}

void EkranDriver::press(int qt_key, Qt::KeyboardModifiers modifiers) {
    activate(&dialog_);
    QWidget* target = QApplication::focusWidget();
    // With the focus in another window or nowhere, the key goes to the dialog itself, so F9 and
    // Esc still reach it.
    if (!target || target->window() != &dialog_) target = &dialog_;
    QTest::keyClick(target, Qt::Key(qt_key), modifiers);
    QCoreApplication::processEvents();
}

// A missing control and a class not handled here both give an empty text, but just the missing one
// is reported, by field.
QString EkranDriver::text(const QString& name) {
    QWidget* w = field(name);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) return memo->toPlainText();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText();
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    return {};
}

bool EkranDriver::checked(const QString& name) {
    auto* box = qobject_cast<QCheckBox*>(field(name));
    return box && box->isChecked();
}

QString EkranDriver::item_checks(const QString& name) {
    QString marks;
    if (auto* list = qobject_cast<QListWidget*>(field(name)))
        for (int i = 0; i < list->count(); ++i)
            marks += list->item(i)->checkState() == Qt::Checked ? QLatin1Char('1') : QLatin1Char('0');
    return marks;
}

// -1 stands for a control that is no choice and also for a drop-down list with nothing selected.
int EkranDriver::choice(const QString& name) {
    QWidget* w = field(name);
    if (auto* radio = qobject_cast<EkranRadioGroup*>(w)) return radio->item_index();
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentIndex();
    return -1;
}

QString EkranDriver::focused() const {
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
}

bool EkranDriver::open() const { return dialog_.isVisible(); }

// ---------------------------------------------------------------------------------

EkranScript::EkranScript() {
    // An already registered dialog is left as it is, so several scripts in one test program do not
    // register it again.
    if (!param_dialog_available()) register_paramdialog();
    qApp->installEventFilter(this);
}

EkranScript::~EkranScript() {
    qApp->removeEventFilter(this);
    if (!steps_.empty()) ADD_FAILURE() << steps_.size() << " dialog step(s) were never played";
}

EkranScript& EkranScript::then(Step step) {
    steps_.push_back(std::move(step));
    return *this;
}

bool EkranScript::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        if (auto* dialog = qobject_cast<paramdialog::TForm_ekran*>(watched)) {
            QPointer<paramdialog::TForm_ekran> guarded(dialog);
            // The Show event arrives while the dialog is still being shown, so the step waits for
            // the event loop. The guarded pointer turns null if the dialog is deleted first, and
            // with the script as context the timer is dropped when the script goes.
            QTimer::singleShot(0, this, [this, guarded] { play(guarded); });
        }
    }
    return QObject::eventFilter(watched, event);
}

void EkranScript::play(QPointer<paramdialog::TForm_ekran> dialog) {
    if (!dialog || !dialog->isVisible()) return;
    // Checked once while the same dialog comes back, so a refused confirmation does not repeat the
    // window check for the next step.
    if (last_ != dialog) {
        const QStringList faults = window_faults(dialog);
        EXPECT_TRUE(faults.isEmpty()) << "dialog \"" << dialog->windowTitle().toStdString() << "\": "
                                      << faults.join(QStringLiteral("; ")).toStdString();
    }
    last_ = dialog;
    if (steps_.empty()) {
        ADD_FAILURE() << "a parameter dialog \"" << dialog->windowTitle().toStdString()
                      << "\" was shown with no step left; cancelled";
        dialog->done(paramdialog::kPrekini);
        return;
    }
    // Taken off the queue before it runs: a step may open another dialog, whose nested play must
    // find the following step at the front.
    Step step = std::move(steps_.front());
    steps_.pop_front();
    ++played_;
    activate(dialog);
    EkranDriver driver(*dialog);
    step(driver);
    // Still open: the next step goes on with it.
    if (dialog && dialog->isVisible()) QTimer::singleShot(0, this, [this, dialog] { play(dialog); });
}

// The script has to outlive ShowModal, since its filter and timers play the steps; its destructor
// then reports any that were not reached.
int run_dialog(paramdialog::TForm_ekran& dialog, std::vector<EkranScript::Step> steps) {
    EkranScript script;
    for (EkranScript::Step& s : steps) script.then(std::move(s));
    return dialog.ShowModal();
}

}  // namespace zeter::test
