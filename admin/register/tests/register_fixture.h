#pragma once
// The main form's register on a demo data folder for a test, and the helpers that play
// the user in its modal windows.

#include "admin/main_form.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>

#include <gtest/gtest.h>

namespace zeter::test {

class RegisterFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString folder() const { return dir_.path() + "/"; }
    QString ini_file() const { return folder() + "merko.ini"; }
    QString ini_text() const;
    void put_ini(const QByteArray& bytes);
    // The form shown and active, so that its shortcuts reach it.
    static void show_active(QWidget& form);
    // One value of the first row a statement gives on a connection of its own to the
    // companies database (company n's database; -1 the shared database).
    QVariant query_value(const QString& sql, int company = 0);
    // Runs a statement there, on a connection of its own.
    void run_sql(const QString& sql, int company = 0);

    TempSettings settings_;
    RecordingUiGuard ui_;
    QTemporaryDir dir_;
};

// A key as the keyboard sends it to the control: focused first.
void press(QWidget* control, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A key in the main form's grid, the form made the active window again first (a modal
// window that closed may have left none active).
void press_in(Tform_zeti_v2& form, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Plays the step on the next modal window of type Dialog once it shows (within 10 s).
void when_modal(const char* class_name, std::function<void(QWidget*)> step);

}  // namespace zeter::test
