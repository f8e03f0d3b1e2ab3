#pragma once
// What the output tests share: printer slots written into the test's settings, a fake
// lp first on PATH that records its arguments and the job on its standard input, and a
// parameter dialog that answers as a user would.

#include "forms/interfaces/param_dialog.h"
#include "printing/report/output_part.h"
#include "testsupport/file_bytes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <functional>
#include <memory>

#include <sys/stat.h>

class QWidget;

namespace zeter::test {

// Writes the values of printer slot n (NAZIV, VRATA, ... as the map names them).
void write_slot(int slot, const QVariantMap& values);

// A key as the user types it: to the focused control of the widget's window, else to the window.
void press_at_focus(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);

// A part on slot `slot` directly (output code -slot, or copies x 100 + target when
// code is given), the lines written, then Output: what a report does. Output's answer.
bool print_lines(int output_code, const QStringList& lines, OTiskal* part = nullptr);

class FakeLp {
public:
    // exit_code 0 records; another prints message on standard error and exits with it.
    explicit FakeLp(int exit_code = 0, const QString& message = {});
    ~FakeLp();
    FakeLp(const FakeLp&) = delete;
    FakeLp& operator=(const FakeLp&) = delete;

    QStringList arguments() const;  // of the last call, one entry each
    QByteArray job() const;         // its standard input
    int calls() const;
    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray old_path_;
};

// PATH without any lp for the guard's life.
class NoLpOnPath {
public:
    NoLpOnPath();
    ~NoLpOnPath();

private:
    QTemporaryDir dir_;
    QByteArray old_path_;
};

// The parameter dialog as a user answers it: the index chosen in a radio group or
// combo, the text typed into the first text field, the check boxes by caption. Records
// the captions it was built with.
struct DialogAnswers {
    int result = 1;  // 2: the user gave up
    int choice = 0;
    QString text;
    QMap<QString, bool> checks;
    QStringList captions;  // dialog caption, then each field's caption
    QStringList items;     // the items of the last choice
    int shown = 0;
};

// The process's umask for the scope, so that a test sees which mode a new file gets.
class UmaskGuard {
public:
    explicit UmaskGuard(mode_t mask) : previous_(::umask(mask)) {}
    ~UmaskGuard() { ::umask(previous_); }
    UmaskGuard(const UmaskGuard&) = delete;
    UmaskGuard& operator=(const UmaskGuard&) = delete;

private:
    mode_t previous_;
};

class AnsweringDialogGuard {
public:
    AnsweringDialogGuard();
    ~AnsweringDialogGuard();
    DialogAnswers answers;

private:
    ParamDialogFactory previous_;
};

}  // namespace zeter::test
