#pragma once
// Scripting the parameter dialog in tests: while an EkranScript lives, every showing of
// a TForm_ekran plays the next queued step, which fills fields by their control names
// ("VNOS_1", "VNOS2_3" ...) as the user would and presses F9 or Esc. An operation that
// builds its own dialog is tested through the real one this way:
//
//   test::EkranScript script;
//   script.then([](test::EkranDriver& d) {
//       d.set_text("VNOS_1", "15.03.2026");
//       d.set_check("VNOS_2", true);
//       d.f9();
//   });
//   run_the_operation();
//   EXPECT_EQ(script.played(), 1);
//
// Every showing is checked first (testsupport/window_check): a control outside the
// dialog or below its minimum size, a cut button caption or the focus elsewhere fails the test.
// A showing with no step left is cancelled with Esc and reported as a test failure, so
// a test never hangs in a modal dialog. A step that leaves the dialog open (a refused
// confirmation) hands it to the next step.

#include "paramdialog/ekran/form_ekran.h"
#include "testsupport/window_check.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

namespace zeter::test {

class EkranDriver {
public:
    explicit EkranDriver(paramdialog::TForm_ekran& dialog) : dialog_(dialog) {}

    paramdialog::TForm_ekran& dialog() { return dialog_; }
    // The control by its name; a missing one fails the test and gives none.
    QWidget* field(const QString& name);

    // Focuses the field, replaces its text and leaves it with Tab, as typing does.
    void set_text(const QString& name, const QString& text);
    // Types the text key by key into the focused field (after focusing it).
    void type(const QString& name, const QString& text);
    void set_check(const QString& name, bool checked);
    // A check list's item ticked or not, with Space on that item as the keyboard does.
    void set_item_check(const QString& name, int item, bool checked);
    // A button pressed.
    void click(const QString& name);
    // A radio group's or drop-down list's item index.
    void set_choice(const QString& name, int index);
    // A code-list edit's code, then leaves it.
    void set_code(const QString& name, const QVariant& code);
    void focus(const QString& name);

    // A key to the focused control, as the keyboard sends it.
    void press(int qt_key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void f9() { press(Qt::Key_F9); }
    void esc() { press(Qt::Key_Escape); }

    QString text(const QString& name);
    bool checked(const QString& name);
    // A check list's ticks, one "1" or "0" per item.
    QString item_checks(const QString& name);
    int choice(const QString& name);
    // The name of the focused control (empty when none).
    QString focused() const;
    bool open() const;

private:
    paramdialog::TForm_ekran& dialog_;
};


class EkranScript : public QObject {
    Q_OBJECT

public:
    using Step = std::function<void(EkranDriver&)>;

    // Makes sure the framework's factory hands out the real dialog.
    EkranScript();
    ~EkranScript() override;

    EkranScript& then(Step step);
    int played() const { return played_; }
    int pending() const { return int(steps_.size()); }
    // The dialog of the last step (none once it is freed).
    paramdialog::TForm_ekran* last_dialog() const { return last_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void play(QPointer<paramdialog::TForm_ekran> dialog);

    std::deque<Step> steps_;
    int played_ = 0;
    QPointer<paramdialog::TForm_ekran> last_;
};

// Shows the dialog modally with the steps played in turn; its modal result.
int run_dialog(paramdialog::TForm_ekran& dialog, std::vector<EkranScript::Step> steps);

}  // namespace zeter::test
