/*
 * Sets up the database, company and registered code lists that the form tests run on, and plays
 * the user in the modal windows they open. The fixture's constructor creates the tables and rows
 * first, then registers three lists over them and diverts reports to a recorder; the destructor
 * undoes the registrations, which would otherwise reach the next test. A test queues its steps in
 * a ModalDriver before it opens a modal form. The driver notices the form being shown through an
 * application-wide event filter and runs the next step from the event loop.
 */
#include "sifrant_fixture.h"

#include "codelists/register_codelists.h"
#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "forms/controls/vdb_edit.h"
#include "schema/companies/register_tables.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QTest>
#include <QTimer>

namespace zeter::test {

// Shared by all instances, so the fixture's constructor sets it back to 0 for each test.
int TestSifrantVnos::shown = 0;

// An entry form with just a code and a name. It serves both TEST_SIF and TEST_CHR, whose tables
// have the SIFRA and NAZIV columns that the two edits are bound to.
TestSifrantVnos::TestSifrantVnos(QWidget* parent) : Tvf_n_sifrant_vnos(parent) {
    setObjectName(QStringLiteral("vf_test_sifrant_vnos"));
    setWindowTitle(QStringLiteral("Testni šifrant"));
    ed_sifra = new TVDBEdit(ResizePanel1);
    ed_sifra->setObjectName(QStringLiteral("ed_sifra"));
    ed_sifra->setDataField(QStringLiteral("SIFRA"));
    ed_naziv = new TVDBEdit(ResizePanel1);
    ed_naziv->setObjectName(QStringLiteral("ed_naziv"));
    ed_naziv->setDataField(QStringLiteral("NAZIV"));
    auto* grid = new QGridLayout(ResizePanel1);
    grid->addWidget(new QLabel(QString::fromUtf8("Šifra")), 0, 0);
    grid->addWidget(ed_sifra, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Naziv")), 1, 0);
    grid->addWidget(ed_naziv, 1, 1);
}

// The base class decides first, and its CanClose stands unless the name check fails. The check
// runs only when preverjam is set.
void TestSifrantVnos::FormCloseQuery(bool& CanClose) {
    Tvf_n_sifrant_vnos::FormCloseQuery(CanClose);
    if (!preverjam) return;
    // Cleared before the check, so after a refused close the flag must be set again for the name
    // to be checked once more.
    preverjam = false;
    ed_naziv->link().update_record();
    if (ed_naziv->text().trimmed().isEmpty()) {
        show_error(QStringLiteral("Vnesi naziv!"));
        CanClose = false;
        return;
    }
    // Reached only with a name filled in; a refused close leaves izhod as it was.
    izhod = 0;
}

// Installed on the application object, the filter sees the events of windows the test has no
// pointer to yet. The classes in also are handled in addition to the browse and entry forms.
ModalDriver::ModalDriver(std::vector<const QMetaObject*> also) : also_(std::move(also)) {
    qApp->installEventFilter(this);
}

ModalDriver::~ModalDriver() { qApp->removeEventFilter(this); }

bool ModalDriver::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Other modal windows, such as a dialog whose class is not in also_, are left alone and
        // use up no step.
        if (w && w->isWindow() && w->isModal() &&
            (qobject_cast<Tvf_n_sifrant*>(w) || qobject_cast<Tvf_n_sifrant_vnos*>(w) ||
             std::any_of(also_.begin(), also_.end(), [w](const QMetaObject* m) { return w->inherits(m->className()); }))) {
            QPointer<QWidget> p(w);
            // Show arrives before the window's modal loop is running, so the step waits for the
            // first turn of that loop. QPointer turns null if the window is deleted meanwhile, and
            // the context object drops the call if the driver is gone.
            QTimer::singleShot(0, this, [this, p] { play(p); });
        }
    }
    // The event is only watched; the window still has to receive it.
    return false;
}

void ModalDriver::play(QPointer<QWidget> w) {
    if (!w || !w->isVisible()) return;
    // With no step queued the window is closed, because its modal loop would otherwise hold up the
    // test for good. The count lets the test notice it.
    if (steps_.empty()) {
        ++unexpected_;
        w->close();
        return;
    }
    // Taken off the queue before it runs, since a step may open another modal form, and that one
    // must get the next step and not this one again.
    Step step = std::move(steps_.front());
    steps_.pop_front();
    ++played_;
    if (!w->isActiveWindow()) {
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    }
    step(w);
}

void press(QWidget* target, int qt_key, Qt::KeyboardModifiers modifiers) {
    // A key for a window goes where the keyboard sends it: to its focused control.
    if (target->isWindow()) {
        QWidget* focus = QApplication::focusWidget();
        // When the focus is nowhere or in another window, the key goes to the window itself.
        if (focus && focus->window() == target) target = focus;
    }
    QTest::keyClick(target, static_cast<Qt::Key>(qt_key), modifiers);
}

// Does nothing unless ZETER_SCREENSHOTS names a folder. The extension in name decides the image
// format.
void screenshot(QWidget* w, const char* name) {
    const QString folder = QString::fromLocal8Bit(qgetenv("ZETER_SCREENSHOTS"));
    if (!folder.isEmpty()) w->grab().save(QDir(folder).filePath(QString::fromLatin1(name)));
}

SifrantFixture::SifrantFixture() {
    define_register_tables(defs_);
    defs_.ime_programa = "TEST";
    // Added before the company is built from defs_.
    defs_.dodaj("TEST_SIF", false, {"SIFRA:I", "NAZIV:C40", "AKTIVEN:B"}, {"SIFRA"});
    company_.emplace(db_, defs_);
    db_.exec("CREATE TABLE SM (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(40))");
    // Codes 10 to 300 in tens. Both %1 are replaced by the one arg call, so i = 3 gives code 30
    // and a name ending in 30.
    for (int i = 1; i <= 30; ++i)
        db_.exec(QString("INSERT INTO SM VALUES (%1, 'Stroškovno mesto %1')").arg(i * 10));
    db_.exec("CREATE TABLE ZAVIZ (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV CHAR(80), NEAKTIVNA SMALLINT, "
             "SINH SMALLINT, DAVCNA CHAR(20), GUID CHAR(60))");
    db_.exec("INSERT INTO ZAVIZ VALUES (1, 'Prvo podjetje d.o.o.', 0, 0, 'SI12345678', '')");
    db_.exec("INSERT INTO ZAVIZ VALUES (2, 'Drugo podjetje d.d.', 0, 0, 'SI87654321', '')");
    db_.exec("CREATE TABLE UPORABNIK_PODATKI (AUTO_ID INTEGER, NAZIV CHAR(20) NOT NULL PRIMARY KEY, "
             "WIN_USER CHAR(70), IME CHAR(30), PRIIMEK CHAR(30), GSM CHAR(20), EMAIL CHAR(80), GESLO CHAR(80), "
             "OBV_SPR_GESLA SMALLINT, DAT_SPR_GESLA DATE, NAPACNIH_VNOSOV INTEGER, NEAKTIVEN SMALLINT)");
    db_.exec("INSERT INTO UPORABNIK_PODATKI (AUTO_ID, NAZIV, WIN_USER, IME, PRIIMEK, NEAKTIVEN) "
             "VALUES (1, 'ANA', 'ana', 'Ana', 'Novak', 0)");
    db_.exec("CREATE TABLE PARTNER (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(60), DAVCNA VARCHAR(20))");
    db_.exec("INSERT INTO PARTNER VALUES (10, 'ČEVLJI d.o.o.', 'SI11111111')");
    // "beograd" matches this name and the next, which gives a search with two hits, while "kov"
    // matches only this one.
    db_.exec("INSERT INTO PARTNER VALUES (20, 'Kovina Beograd', 'RS22222222')");
    db_.exec("INSERT INTO PARTNER VALUES (30, 'Beograd trade', 'RS33333333')");
    // The doubled quote is SQL's escape; the stored name is O'Brien Ltd.
    db_.exec("INSERT INTO PARTNER VALUES (40, 'O''Brien Ltd', 'IE44444444')");
    db_.exec("CREATE TABLE PARTNER_ZR (SIFRA INTEGER, ZR VARCHAR(30))");
    db_.exec("INSERT INTO PARTNER_ZR VALUES (40, 'SI56 0000 0000 0000 040')");
    db_.exec("CREATE TABLE RELACIJE (IME_SIFRANTA CHAR(30), SIFRANT_IME_POLJA CHAR(30), IME_TABELE CHAR(30), "
             "TABELA_IME_POLJA CHAR(30), TABELA_IME_POLJA2 CHAR(30), TEKST_ZA_OBVESTILO CHAR(80))");
    db_.exec("CREATE TABLE LOGDAT (IME_PROGRAMA VARCHAR(10), UPORABNIK VARCHAR(20), ID_UPORABNIK INTEGER, "
             "KDAJ TIMESTAMP, OPRAVILO VARCHAR(10), PODOPRAVILO VARCHAR(10), SIFRA VARCHAR(20), OPIS VARCHAR(80), "
             "POSTAJA VARCHAR(20), OPIS2 BLOB SUB_TYPE 1)");
    db_.exec("CREATE TABLE LOGDAT_SIFRANT (IME_TABELE CHAR(30), IME_POLJA CHAR(30), IME_PROGRAMA CHAR(10), "
             "UPORABNIK CHAR(20), ID_UPORABNIK INTEGER, POSTAJA CHAR(20), OPRAVILO INTEGER, OPIS CHAR(80), MENU "
             "CHAR(20), OPIS2 CHAR(50), KDAJ TIMESTAMP, DATUM TIMESTAMP, INT_SIFRA INTEGER, CHR_SIFRA CHAR(30), "
             "INT_SIFRA2 INTEGER, OLD_INT_VAL INTEGER, OLD_CHR_VAL CHAR(80), OLD_DATE_VAL TIMESTAMP, OLD_REAL_VAL "
             "DOUBLE PRECISION, OLD_MEMO_VAL BLOB SUB_TYPE 1, NEW_INT_VAL INTEGER, NEW_CHR_VAL CHAR(80), "
             "NEW_DATE_VAL TIMESTAMP, NEW_REAL_VAL DOUBLE PRECISION, NEW_MEMO_VAL BLOB SUB_TYPE 1)");
    db_.exec("CREATE TABLE TEST_SIF (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(40) NOT NULL, AKTIVEN SMALLINT)");
    // A second record with the same name is refused by the database itself, even under a new code.
    db_.exec("CREATE UNIQUE INDEX TEST_SIF_NAZIV ON TEST_SIF (NAZIV)");
    db_.exec("INSERT INTO TEST_SIF VALUES (1, 'Ena', 1)");
    db_.exec("INSERT INTO TEST_SIF VALUES (2, 'Dva', 0)");
    db_.exec("INSERT INTO TEST_SIF VALUES (5, 'Pet', 1)");
    db_.exec("CREATE TABLE TEST_DOK (ID INTEGER, TEST_SIF INTEGER)");
    // The document uses code 2. Together with the RELACIJE row below, this makes 2 a code in use,
    // while 1 and 5 are free.
    db_.exec("INSERT INTO TEST_DOK VALUES (1, 2)");
    db_.exec("INSERT INTO RELACIJE VALUES ('TEST_SIF', 'SIFRA', 'TEST_DOK', 'TEST_SIF', '', 'dokument')");
    db_.exec("CREATE TABLE TEST_CHR (SIFRA CHAR(8) NOT NULL PRIMARY KEY, NAZIV VARCHAR(40))");
    // Stored without leading zeros, so a typed x1, filled up to 000X1, does not find it.
    db_.exec("INSERT INTO TEST_CHR VALUES ('X1', 'Prvi znak')");
    // The AUTO_ID of the user ANA inserted above.
    current_company().user_id = 1;

    register_codelists();
    test_browse_ = {&Tvf_n_sifrant::staticMetaObject,
                    [](QWidget* parent) -> QWidget* { return new Tvf_n_sifrant(parent, QStringLiteral("TEST_SIF")); }};
    test_entry_ = {&TestSifrantVnos::staticMetaObject,
                   [](QWidget* parent) -> QWidget* { return new TestSifrantVnos(parent); }};
    code_list_registry().dodaj("TEST_SIF", test_browse_, test_entry_, "SIFRA", "NAZIV", u'I', 0, 0);
    // Character codes are filled with zeros to 5 places, may have 8 as in the CHAR(8) column, and
    // are put in capitals: ab becomes 000AB.
    code_list_registry().dodaj("TEST_CHR", {}, test_entry_, "SIFRA", "NAZIV", u'C', 5, 8, {.velike_crke = true});
    code_list_registry().dodaj("PARTNER", {}, {}, "SIFRA", "NAZIV", u'I', 0, 0);
    // A second search field beside the name: "ie4" finds partner 40 by its tax number. The list
    // must be registered first, as the lookup result is dereferenced.
    TSifrant::dodaj_polje_pogoj_rec(*find_code_list("PARTNER"), "DAVCNA", u'C', false);
    // The factory captures this fixture, so the destructor has to put the previous one back before
    // report_ is gone.
    previous_report_ = set_report_object_factory([this] { return std::make_unique<RecordingReport>(report_); });
    TestSifrantVnos::shown = 0;
}

SifrantFixture::~SifrantFixture() {
    set_report_object_factory(previous_report_);
    for (const char* name : {"TEST_SIF", "TEST_CHR", "PARTNER"}) code_list_registry().erase(name);
    // The lists that stay registered remember the code last chosen; it is cleared so that the next
    // test does not start from it.
    for (int i = 0; i < code_list_registry().count(); ++i) {
        code_list_registry().descriptor(i).zadnja_sifra_i = 0;
        code_list_registry().descriptor(i).zadnja_sifra_c.clear();
    }
    // The company was built on db_ and defs_, so it is ended while both still exist.
    company_.reset();
}

// Reads the first field of the first row, so the query must return one, as SELECT COUNT(*) does.
qint64 SifrantFixture::count(const QString& sql) { return db_.query(sql)->field(0).as_integer(); }

// Values come in the query's own order, so a test that compares lists needs ORDER BY. They are
// trimmed because CHAR columns are padded with blanks.
QStringList SifrantFixture::column(const QString& sql) {
    QStringList out;
    auto q = db_.query(sql);
    for (; !q->eof(); q->next()) out << q->field(0).as_string().trimmed();
    return out;
}

// Gives nullptr for a table that is not registered, a browse form of another class or a window
// that never appears, so callers must check the result.
std::unique_ptr<Tvf_n_sifrant> SifrantFixture::open_form(const QString& table) {
    Trec_sifrant* d = find_code_list(table);
    if (!d) return nullptr;
    std::unique_ptr<QWidget> w(code_list_registry().browse_form_of(*d).create(nullptr));
    std::unique_ptr<Tvf_n_sifrant> form(qobject_cast<Tvf_n_sifrant*>(w.release()));
    if (!form) return nullptr;
    // A form created for another table, or for none, is pointed at the wanted one before it is
    // shown.
    if (form->table_name() != table) form->set_table(table);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) return nullptr;
    // Activation is asked for but not required: the result of the wait is ignored, unlike that of
    // the wait for exposure.
    form->activateWindow();
    (void)QTest::qWaitForWindowActive(form.get());
    return form;
}

}  // namespace zeter::test
