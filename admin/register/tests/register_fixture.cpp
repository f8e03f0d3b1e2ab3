/*
 * Gives each test a fresh demo data folder and lets it act as the user and look behind the form.
 * SetUp builds the folder and starts in it, and TearDown undoes the global state that tests share.
 * Statements run on a short-lived connection of their own, apart from the form's. Keys are sent
 * synchronously, so a step for a modal window must be queued with when_modal before the key that
 * opens it.
 */
#include "register_fixture.h"

#include "admin/program_globals.h"
#include "admin/register/register_commands.h"
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/startup/company_databases.h"
#include "core/state/company_state.h"
#include "core/paths/merko_ini.h"
#include "schema/companies/demo_data_folder.h"
#include "testsupport/program_start/company_folder_start.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace zeter::test {

void RegisterFixture::SetUp() {
    reset_company_state();
    const DemoDataResult demo = make_demo_data_folder(folder());
    ASSERT_TRUE(demo.ok) << demo.error.toStdString();
    test::start_in_company_folder(folder());
}

void RegisterFixture::TearDown() {
    main_form_operations() = {};
    // Step out of the folder first: dir_ deletes it when the fixture is destroyed, after this
    // method.
    QDir::setCurrent(QDir::tempPath());
    reset_company_state();
    program_globals() = {};
}

QString RegisterFixture::ini_text() const {
    QFile f(ini_file());
    return f.open(QIODevice::ReadOnly) ? decode_ini_bytes(f.readAll()) : QString();
}

void RegisterFixture::put_ini(const QByteArray& bytes) {
    QFile f(ini_file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void RegisterFixture::show_active(QWidget& form) {
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
}

namespace {
// Company 0 opens firme.fdb and a negative one skupna.fdb, both with r.company 0; company 3 passes
// 3 and an empty file name.
std::unique_ptr<db::Connection> connect(int company) {
    auto c = std::make_unique<db::Connection>(QStringLiteral("TEST_PEEK"));
    CompanyDatabaseRequest r;
    r.company = std::max(company, 0);
    r.file_name = company == 0 ? QStringLiteral("firme.fdb") : company < 0 ? QStringLiteral("skupna.fdb") : QString();
    open_company_database(*c, r);
    c->open();
    return c;
}
}  // namespace

// A failed statement and an empty result both give an invalid QVariant, which toInt() turns into
// 0.
QVariant RegisterFixture::query_value(const QString& sql, int company) {
    auto c = connect(company);
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = c->name();
    QVariant value;
    if (odpri_q(sql, q, o) && !q->is_empty()) {
        q->first();
        value = q->value(0);
    }
    // The query uses the connection by name, so it goes before the connection closes.
    q.reset();
    c->close();
    return value;
}

void RegisterFixture::run_sql(const QString& sql, int company) {
    auto c = connect(company);
    QString error;
    execute_sql_ex(sql, false, c->name(), false, 0, &error);
    // EXPECT rather than ASSERT, so that the connection is still closed after an error.
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    c->close();
}

void press(QWidget* control, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // A window shown a moment ago may not be active yet; the keys go to the focused control.
    QApplication::setActiveWindow(control->window());
    control->setFocus();
    QTest::keyClick(control, key, modifiers);
}

void press_in(Tform_zeti_v2& form, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QApplication::setActiveWindow(&form);
    form.grid()->setFocus();
    QTest::keyClick(form.grid(), key, modifiers);
}

// Returns at once; the 10 ms timer ticks inside the modal window's own event loop. After 60
// seconds without a match the test fails and the step is dropped.
void when_modal(const char* class_name, std::function<void(QWidget*)> step) {
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    const QByteArray name(class_name);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, name, step] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool found = modal && modal->isVisible() && modal->inherits(name.constData());
        if (!found && clock->elapsed() < 60000) return;
        // Stopped before the step runs: the step may spin the event loop, and another tick would
        // read the deleted clock.
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (!found) {
            ADD_FAILURE() << "no modal " << name.constData() << " showed";
            return;
        }
        step(modal);
    });
    timer->start(10);
}

}  // namespace zeter::test
