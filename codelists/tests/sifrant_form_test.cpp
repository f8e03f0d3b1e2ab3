// The browse form on the fixture: opening modes, searches, quick view, choosing, the
// record commands and their failures.
#include "sifrant_fixture.h"

#include "codelists/vp_sken_sifrant.h"
#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/controls/vdb_edit.h"
#include "forms/interfaces/grid_handlers.h"
#include "paramdialog/testing/ekran_script.h"
#include "schema/browse/saved_statements.h"
#include "schema/code_change_hooks.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace zeter::test {
namespace {

// Reads the headers in model order, so a position found with indexOf() in this list is also the
// model column. The header click and check column tests pass it straight on to the form and the
// model.
QStringList captions(Tvf_n_sifrant& form) {
    QStringList out;
    for (int c = 0; c < form.model()->columnCount(); ++c)
        out << form.model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

// Reads through ds_dat() and not fdat(), which other checks use for the table itself. Without a
// dataset or a current row it gives an empty string, so a comparison with a real value fails
// instead of crashing. Trimming removes the padding of fixed-length character fields.
QString cell(Tvf_n_sifrant& form, const QString& field) {
    db::Dataset* ds = form.ds_dat();
    return ds && ds->current_row() ? ds->field(field).as_string().trimmed() : QString();
}

// The window takes the keyboard, as a click on it would.
void activate(QWidget& w) {
    // An already active window is left alone. Otherwise the wait is needed because activation
    // arrives asynchronously from the window system. A failed ASSERT_TRUE returns from this helper
    // only and marks the test as failed; the calling test runs on.
    if (w.isActiveWindow()) return;
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Which search runs depends on the state of the form: the button clicked before (sb1, sb2 or sb3)
// and a leading // in the text. setText() replaces the text of an earlier search, and the Return
// is sent to the edit itself, since on the grid the same key chooses or edits a row.
void search(Tvf_n_sifrant& form, const QString& text) {
    activate(form);
    form.st_isci->setFocus();
    form.st_isci->setText(text);
    press(form.st_isci, Qt::Key_Return);
}

// Adds nothing to the fixture but gives this suite its own name. GoogleTest builds a new object
// for each test, so the database, the settings and the recorded messages start afresh and no test
// may rely on rows left by another.
class SifrantForm : public SifrantFixture {};

TEST_F(SifrantForm, SmOpensInTheCodeSearchOrderedByCode) {
    auto form = open_form("SM");
    ASSERT_TRUE(form);
    // The cast checks the class created at run time, since open_form() hands back only the base
    // type.
    EXPECT_NE(qobject_cast<Tvf_sken_sifrant*>(form.get()), nullptr) << "the default chooser";
    EXPECT_EQ(form->Label1->text(), QString::fromUtf8("Iskanje po šifri"));
    EXPECT_TRUE(form->sb2->isChecked());
    EXPECT_FALSE(form->sb4->isHidden());
    EXPECT_EQ(form->index_field_names(), "SIFRA");
    EXPECT_EQ(cell(*form, "SIFRA"), "10");
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("STROŠKOVNA MESTA - IZBIRA"));
    EXPECT_EQ(form->model()->rowCount(), 30);
    EXPECT_TRUE(form->nov_vnos->isHidden());
    EXPECT_TRUE(form->brisi->isHidden());
    screenshot(form, "sm_30_rows.png");

    // Opened while the SM form is still alive, so the two lists must not disturb each other. This
    // one starts in the name search and keeps sb4 hidden, where SM starts in the code search and
    // shows it.
    auto users = open_form("UPORABNIK_PODATKI");
    ASSERT_TRUE(users);
    EXPECT_EQ(users->Label1->text(), "Iskanje po nazivu");
    EXPECT_EQ(users->Lab1CapSb1, "Iskanje po priimku");
    EXPECT_TRUE(users->sb4->isHidden());
    EXPECT_EQ(users->windowTitle(), "UPORABNIKI - IZBIRA");
    EXPECT_EQ(captions(*users), (QStringList{"NAZIV", "WIN-USER", "IME", "PRIIMEK", "NEAKTIVEN"}));
    // Goes from the five columns of the list to eleven. GESLO must stay out even when all columns
    // are asked for, which is why its absence is checked apart from the number.
    users->actPrikazVsehStolpcevExecute();
    EXPECT_EQ(captions(*users).size(), 11) << "every column but the password";
    EXPECT_FALSE(captions(*users).contains("GESLO"));
}

// The action is a toggle whose caption names what the next click will do, not the present state:
// "Vklopi" while two columns are shown, "Izklopi" while all six are. The second click must bring
// back exactly the short set.
TEST_F(SifrantForm, TheCompanyChooserShowsTwoColumnsThenAll) {
    auto form = open_form("ZAVIZ");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), "SEZNAM PODJETIJ - IZBIRA");
    EXPECT_EQ(captions(*form), (QStringList{"Podjetje", "Naziv podjetja"}));
    EXPECT_EQ(form->actPrikazVsehStolpcev->text(), "Vklopi prikaz vseh stolpcev");
    form->actPrikazVsehStolpcevExecute();
    EXPECT_EQ(captions(*form).size(), 6);
    EXPECT_EQ(form->actPrikazVsehStolpcev->text(), "Izklopi prikaz vseh stolpcev");
    screenshot(form, "zaviz_chooser.png");
    form->actPrikazVsehStolpcevExecute();
    EXPECT_EQ(captions(*form).size(), 2);
}

TEST_F(SifrantForm, SearchesByCodeAndAnywhere) {
    auto form = open_form("PARTNER");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), "IZBIRA VNOSA");
    // The key-only buttons say which search they start.
    EXPECT_TRUE(form->sb1->toolTip().startsWith("Iskanje po nazivu"));
    EXPECT_TRUE(form->sb2->toolTip().startsWith("Iskanje po šifri"));
    EXPECT_TRUE(form->sb3->toolTip().startsWith("Iskanje kjerkoli"));

    // No partner has the code 25. The codes 20 and 30 are equally far from it, and the form goes
    // up to 30, still in the table itself and not in a search result.
    search(*form, "25");
    EXPECT_EQ(cell(*form, "SIFRA"), "30") << "the nearest code";
    EXPECT_FALSE(form->shows_search_result());

    // SIFRA is an integer here, so text that is no number is refused with a message before the
    // position changes.
    search(*form, "ab");
    ASSERT_FALSE(ui_->messages().empty());
    EXPECT_EQ(ui_->last_message().text.trimmed(),
              QString::fromUtf8("Vnešena vrednost \"ab\" ni pravilna številska vrednost!"));
    EXPECT_EQ(cell(*form, "SIFRA"), "30") << "the table stays where it was";

    // Back in the code search, so that the leading // is what turns this into a search anywhere.
    // The order prefix "SIFRA," then puts partner 20 first of the two matches.
    form->sb2Click();
    search(*form, "//beograd");
    ASSERT_TRUE(form->shows_search_result());
    EXPECT_EQ(form->Label1->text(), "Iskanje kjerkoli");
    EXPECT_TRUE(form->iskanje_AltF1);
    EXPECT_EQ(form->pred_sql_order, "SIFRA,");
    EXPECT_EQ(form->model()->rowCount(), 2);
    EXPECT_EQ(cell(*form, "SIFRA"), "20") << "ordered by code first";

    // Leaving the result goes back to the full table but keeps the row the user was on, and the
    // button of the anywhere search stays down.
    form->izklopi_qdat_filter();
    EXPECT_FALSE(form->shows_search_result());
    EXPECT_EQ(cell(*form, "SIFRA"), "20") << "the table on the result's row";
    EXPECT_TRUE(form->sb3->isChecked());

    // The search text is in lower case and the stored name in capitals, so this also covers case
    // folding of a letter outside ASCII.
    form->sb3Click();
    search(*form, QString::fromUtf8("čevlji"));
    ASSERT_TRUE(form->shows_search_result());
    EXPECT_EQ(cell(*form, "NAZIV"), QString::fromUtf8("ČEVLJI d.o.o."));

    // Texts that mean something in SQL: a quote ends a literal, a percent sign is a LIKE wildcard
    // and two dashes start a comment. They have to arrive as plain search text; the four partners
    // counted afterwards show that the table and its rows are still there.
    for (const char* text : {"o'brien", "50%", "--", "'; drop table PARTNER; --"}) {
        form->sb3Click();
        search(*form, text);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM PARTNER"), 4);

    // Only separators: no statement, the table stays.
    const int before = static_cast<int>(ui_->messages().size());
    // The earlier searches have already left messages, so the count is compared with the one taken
    // just before instead of with zero.
    form->sb3Click();
    search(*form, "////");
    EXPECT_FALSE(form->shows_search_result());
    EXPECT_EQ(static_cast<int>(ui_->messages().size()), before);

    form->sb3Click();
    search(*form, "12345");
    EXPECT_FALSE(form->shows_search_result()) << "a number never matches an integer code anywhere";
}

TEST_F(SifrantForm, AColumnHeaderOrdersByItsField) {
    auto form = open_form("PARTNER");
    ASSERT_TRUE(form);
    const int naziv = captions(*form).indexOf("NAZIV");
    // With Shift held the order stays at SIFRA. The plain click that follows puts NAZIV first and
    // keeps SIFRA behind it, so rows of the same name still have a fixed order.
    form->tvDatColumnHeaderClick(naziv, Qt::ShiftModifier);
    EXPECT_EQ(form->index_field_names(), "SIFRA") << "Shift: nothing";
    form->tvDatColumnHeaderClick(naziv, Qt::NoModifier);
    EXPECT_EQ(form->index_field_names(), "NAZIV;SIFRA");
    EXPECT_EQ(form->Label1->text(), "Iskanje po polju \"NAZIV\"");
    EXPECT_FALSE(form->sb2->isChecked());
    // Changing the order does not by itself put the table on its first row, so the test goes there
    // before reading which name comes first.
    form->fdat()->first();
    EXPECT_EQ(form->fdat()->field("NAZIV").as_string(), "Beograd trade");
}

TEST_F(SifrantForm, QuickViewIsStoredPerForm) {
    {
        // The form lives in its own block: it is destroyed before the setting is read back and
        // before a second form of the same class starts from the stored value.
        auto form = open_form("SM");
        ASSERT_TRUE(form);
        EXPECT_FALSE(form->quick_view());
        EXPECT_EQ(form->actVklopiGridMode->text(), "Vklopi hitri pregled");
        EXPECT_EQ(form->actVklopiGridModeTemp->text(), QString::fromUtf8("Vklopi hitri pregled - začasno"));
        form->actVklopiGridModeExecute();
        EXPECT_TRUE(form->quick_view());
        EXPECT_TRUE(form->fdat()->windowed());
        EXPECT_EQ(form->fdat()->window_size(), 200);
        EXPECT_EQ(form->actVklopiGridMode->text(), "Izklopi hitri pregled");
    }
    // The key is made of the form class and not of the table, so the choice holds for the other
    // lists shown in that class too. The default of -1 tells a missing entry from a stored 0.
    EXPECT_EQ(read_setting("GRIDI", "VF_SKEN_SIFRANT-GRIDMODE", -1).toInt(), 1);
    EXPECT_TRUE(QString::fromUtf8(settings_.contents()).contains("VF_SKEN_SIFRANT-GRIDMODE", Qt::CaseInsensitive));
    {
        auto form = open_form("SM");
        ASSERT_TRUE(form);
        EXPECT_TRUE(form->quick_view());
        EXPECT_EQ(form->model()->rowCount(), 30);
        // Switches only this form. The caption follows the stored value, which is still 1, and so
        // goes on offering to switch off although quick view is already off.
        form->actVklopiGridModeTempExecute();
        EXPECT_FALSE(form->quick_view());
        EXPECT_EQ(form->actVklopiGridMode->text(), "Izklopi hitri pregled") << "the temporary switch is not stored";
        // The permanent command turns the stored value round, not the present state. With 1 stored
        // and the temporary switch off, it therefore stores 0; working from the present state
        // would have stored 1 again.
        form->actVklopiGridModeExecute();  // stored 1: off
    }
    EXPECT_EQ(read_setting("GRIDI", "VF_SKEN_SIFRANT-GRIDMODE", -1).toInt(), 0);
}

// A handler that records the record counts it is asked to show.
class CountingHandler : public GridSettingsHandler {
public:
    // Keeps a reference to the list of the test, so that list must outlive the handlers. It does,
    // being declared before both the factory and the form.
    explicit CountingHandler(QStringList& calls) : calls_(calls) {}
    void ApplyStartLayout() override {}
    void ShowGridMenu(bool) override {}
    // Writes the three arguments as one text, such as "1:-1:-1" for column 1 with -1 for both
    // counts, so that a whole sequence of calls can be compared at once.
    void SetRecordCountColumn(int column, int records, int visible) override {
        calls_ << QStringLiteral("%1:%2:%3").arg(column).arg(records).arg(visible);
    }

private:
    QStringList& calls_;
};

TEST_F(SifrantForm, LeavingQuickViewShowsTheKeptRecordCountsAgain) {
    QStringList calls;
    struct Factory {
        // Installing a factory returns the one it replaces, which is kept for the destructor. The
        // factory is shared by the whole program, so it must be put back even when an ASSERT
        // leaves the test early; a local object guarantees that.
        explicit Factory(QStringList& calls)
            : previous(set_grid_handler_factory([&calls](GridKind, QAbstractItemView*, QWidget*, bool) {
                  return std::make_unique<CountingHandler>(calls);
              })) {}
        ~Factory() { set_grid_handler_factory(previous); }
        GridHandlerFactory previous;
    } factory(calls);
    {
        // The inner block ends the form, and the handlers it uses, before the previous factory is
        // restored.
        auto form = open_form("SM");
        ASSERT_TRUE(form);
        form->VklopiHitriPregled();
        form->IzklopiHitriPregled();
        EXPECT_TRUE(calls.isEmpty()) << "no counts asked for: none shown";
        // The first round trip through quick view had no counts to bring back and recorded
        // nothing. From here on the form has a request to remember: it is shown once when made and
        // once more after quick view is left, hence two equal entries.
        form->NastaviGridRecCount(form->grid_dat, 1, -1, -1);
        form->VklopiHitriPregled();
        form->IzklopiHitriPregled();
        EXPECT_EQ(calls, QStringList({"1:-1:-1", "1:-1:-1"}));
    }
}

// Quick view holds a window of rows: a code far down, the first of many rows of a name,
// and a row among those kept by its code across a change of order.
TEST_F(SifrantForm, QuickViewPositionsInWindowsOnTheRightRow) {
    // Adds the codes 1000 to 3999 before the form opens, which with the four partners of the
    // fixture makes 3004 rows. The name follows the remainder by 7, so code 1003 is "Skupina 3"
    // and so is 1010; each of the seven names has over 400 rows, more than one window of 200.
    db_.exec("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 3000) DO BEGIN "
             "INSERT INTO PARTNER VALUES (1000 + :I, 'Skupina ' || MOD(:I, 7), ''); I = I + 1; END END");
    auto form = open_form("PARTNER");
    ASSERT_TRUE(form);
    form->VklopiHitriPregled();
    ASSERT_TRUE(form->quick_view());
    ASSERT_TRUE(form->fdat()->windowed());
    // The rows are counted once the first window was shown.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->model()->rowCount() == 3004; }, 60000))
        << form->model()->rowCount();
    // The model reports all rows while the query holds only some of them, which is the point of
    // quick view. If everything were held, the position checks below would prove nothing about
    // windows.
    EXPECT_LT(form->fdat()->held_count(), 3004);

    search(*form, "3777");
    EXPECT_EQ(cell(*form, "SIFRA"), "3777");
    // In code order the four partners of the fixture come first, then 1000 and up, so 3777 stands
    // at 4 + (3777 - 1000) = 2781, counted from 0. The grid and the model must agree on that row,
    // far outside the first window.
    EXPECT_EQ(form->grid_dat->currentIndex().row(), 4 + 2777);
    EXPECT_EQ(form->model()->data(form->model()->index(4 + 2777, 0)).toInt(), 3777);

    // By name: the first of the rows of that name in the order (name, then code).
    form->sb1Click();
    EXPECT_EQ(cell(*form, "SIFRA"), "3777") << "the row is kept by its code";
    search(*form, "Skupina 3");
    EXPECT_EQ(cell(*form, "SIFRA"), "1003");
    // Its window was read from that row on; the row before it is the last of the names before.
    const int at = form->fdat()->position();
    EXPECT_EQ(form->fdat()->first_held_row(), at);
    EXPECT_EQ(form->grid_dat->currentIndex().row(), at);
    ASSERT_TRUE(form->fdat()->move_to(at - 1));
    EXPECT_EQ(cell(*form, "SIFRA"), "3998");
    EXPECT_EQ(form->model()->data(form->model()->index(at, 0)).toInt(), 1003);
    // Sixty rows on is still the same name, as "Skupina 3" has 429 rows: I = 3 + 60 * 7 = 423, so
    // code 1423. A name alone cannot find this row again, so it tests that a change of order goes
    // by the code.
    ASSERT_TRUE(form->fdat()->move_to(at + 60));
    const QString far = cell(*form, "SIFRA");
    EXPECT_EQ(cell(*form, "NAZIV"), "Skupina 3");
    form->sb2Click();
    EXPECT_EQ(cell(*form, "SIFRA"), far);
    form->sb1Click();
    EXPECT_EQ(cell(*form, "SIFRA"), far) << "among equal names, the row of the code";
    EXPECT_EQ(form->grid_dat->currentIndex().row(), form->fdat()->position());

    // Ordered by the name alone, the code still orders equal names: a row deep among
    // hundreds of one name is found, and so is the row before it.
    form->set_index_field_names("NAZIV");
    EXPECT_TRUE(form->fdat()->sql().endsWith("ORDER BY NAZIV, SIFRA")) << form->fdat()->sql().toStdString();
    // Code 3103 has I = 2103 = 300 * 7 + 3, so 300 rows of the same name stand before it. Were
    // equal names left in no fixed order, two windows could place this row differently.
    ASSERT_TRUE(form->locate_code("3103"));
    EXPECT_EQ(cell(*form, "SIFRA"), "3103");
    // Its window runs on past the last of that name into the next one, in order.
    db::Query& q = *form->fdat();
    EXPECT_EQ(q.first_held_row(), q.position());
    // From 3103 on, 129 rows of "Skupina 3" are left, so a window of 200 has to go on with 71 rows
    // of "Skupina 4". That is why the last held row is expected to bear the next name.
    ASSERT_EQ(q.held_count(), 200);
    const auto naziv = static_cast<std::size_t>(q.field_index("NAZIV"));
    const auto sifra = static_cast<std::size_t>(q.field_index("SIFRA"));
    for (int i = 1; i < q.held_count(); ++i) {
        const db::Row& a = q.rows()[static_cast<std::size_t>(i - 1)];
        const db::Row& b = q.rows()[static_cast<std::size_t>(i)];
        // The comparison is strict in both parts: a row that appears twice in the window fails
        // here just like one out of order.
        ASSERT_TRUE(a[naziv].toString() < b[naziv].toString() ||
                    (a[naziv].toString() == b[naziv].toString() && a[sifra].toInt() < b[sifra].toInt()))
            << "held row " << i;
    }
    EXPECT_EQ(q.rows().back()[naziv].toString(), "Skupina 4");
    EXPECT_EQ(q.record_count(), 3004);
    EXPECT_EQ(form->model()->data(form->model()->index(form->fdat()->position(), 0)).toInt(), 3103);
    // Once more out of the held window, to its predecessor in the name: 3103 - 7 = 3096.
    ASSERT_TRUE(form->fdat()->move_to(form->fdat()->position() - 1));
    EXPECT_EQ(cell(*form, "SIFRA"), "3096");
}

TEST_F(SifrantForm, ChoosingReturnsTheCodeAndRemembersIt) {
    ModalDriver driver;
    // The steps are queued beforehand because choose_from_code_list() does not return until the
    // window is closed; the driver plays them from inside that call.
    driver.then([](QWidget* w) {
        auto* form = qobject_cast<Tvf_n_sifrant*>(w);
        EXPECT_TRUE(form->windowTitle().endsWith(" - IZBIRA"));
        EXPECT_FALSE(form->uporabi->isHidden());
        search(*form, "30");
        // The search has left the focus in the search edit, where Return would search again. Sent
        // to the grid, it chooses the row and closes the window.
        form->grid_dat->setFocus();
        press(form->grid_dat, Qt::Key_Return);
    });
    QVariant code = 0;
    int second = 0;
    // The name is given in lower case, yet the list registered as "SM" is found and the chosen
    // code is remembered there.
    choose_from_code_list("sm", code, second);
    EXPECT_EQ(driver.played(), 1);
    EXPECT_EQ(code.toInt(), 30);
    EXPECT_EQ(find_code_list("SM")->zadnja_sifra_i, 30);

    // Esc: nothing chosen, the value stays.
    driver.then([](QWidget* w) { press(w, Qt::Key_Escape); });
    QVariant kept = 20;
    choose_from_code_list("SM", kept, second);
    EXPECT_EQ(kept.toInt(), 20);

    // Not registered: the error, no window, nothing chosen.
    QVariant none = 7;
    choose_from_code_list("NI_TAKEGA", none, second);
    EXPECT_EQ(none.toInt(), 7);
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Šifrant NI_TAKEGA ne obstaja!");
    // Covers the unregistered list as well: had a window opened for it, no step would have been
    // left and the driver would have counted the showing.
    EXPECT_EQ(driver.unexpected(), 0);
}

TEST_F(SifrantForm, TheConsolesSavedStatementsArePickedFromTheirList) {
    // The SQL console's F1: no library registers mxs_sql_stavki, the console adds it.
    code_list_registry().erase("mxs_sql_stavki");
    db_.exec("CREATE TABLE MXS_SQL_STAVKI (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(40), "
             "SQL_STAVEK BLOB SUB_TYPE 1)");
    db_.exec("INSERT INTO MXS_SQL_STAVKI VALUES (1, 'Podjetja', 'select * from ZAVIZ')");
    db_.exec("INSERT INTO MXS_SQL_STAVKI VALUES (2, 'Partnerji', 'select * from PARTNER where SIFRA > 10')");
    ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* form = qobject_cast<Tvf_n_sifrant*>(w);
        ASSERT_NE(form, nullptr);
        search(*form, "2");
        form->grid_dat->setFocus();
        press(form->grid_dat, Qt::Key_Return);
    });
    // The list returns a code, while the caller gets the text of the statement stored under it.
    // The list has to be registered by this call, since the entry was erased above.
    EXPECT_EQ(pick_saved_statement(nullptr, db_.connection_name()), "select * from PARTNER where SIFRA > 10");
    EXPECT_EQ(driver.played(), 1);
    // Esc picks nothing.
    driver.then([](QWidget* w) { press(w, Qt::Key_Escape); });
    // Null, not merely empty, is what tells a cancelled choice from a statement without text.
    EXPECT_TRUE(pick_saved_statement(nullptr, db_.connection_name()).isNull());
    EXPECT_EQ(driver.played(), 2);
    EXPECT_EQ(driver.unexpected(), 0);
    EXPECT_TRUE(ui_->messages().empty()) << ui_->last_message().text.toStdString();
    // The registry belongs to the whole program and not to the fixture, so the entry made for the
    // temporary table must not stay behind for the tests that follow.
    code_list_registry().erase("mxs_sql_stavki");
}

TEST_F(SifrantForm, CtrlEnterWhileChoosingEditsTheRow) {
    ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* form = qobject_cast<Tvf_n_sifrant*>(w);
        form->grid_dat->setFocus();
        // Opens the entry form modally, so the second step plays inside this very call. Only when
        // that form is closed does the line return, and the next one leaves the list. Ctrl+Return
        // thus edits without choosing, and the code stays 0.
        press(form->grid_dat, Qt::Key_Return, Qt::ControlModifier);
        press(form, Qt::Key_Escape);
    });
    driver.then([](QWidget* w) {
        auto* entry = qobject_cast<TestSifrantVnos*>(w);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->ed_sifra->text(), "1");
        EXPECT_FALSE(entry->ed_sifra->isEnabled()) << "the key of an existing record";
        press(entry, Qt::Key_Escape);
    });
    QVariant code = 0;
    int second = 0;
    choose_from_code_list("TEST_SIF", code, second);
    EXPECT_EQ(driver.played(), 2);
    EXPECT_EQ(code.toInt(), 0);
}

TEST_F(SifrantForm, AnUnregisteredTableGivesNoFormAndTheProgramGoesOn) {
    // Built directly, as there is no usable list to open and wait for. ShowModal() has to return
    // at once without showing anything; no driver stands by here to close a window.
    Tvf_n_sifrant form(nullptr, "NEZNANA");
    EXPECT_EQ(ui_->last_message().text.trimmed(), QString::fromUtf8("Nepoznano ime šifranta NEZNANA"));
    form.ShowModal();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.rezultat.isEmpty());
    EXPECT_FALSE(termination_requested());
}

// ---- Record commands on the test list.

TEST_F(SifrantForm, NewCopyAndEditWriteTheTable) {
    auto form = open_form("TEST_SIF");
    ASSERT_TRUE(form);
    // The table starts with the codes 1, 2 and 5, and the suggestion is the highest plus one; the
    // gap at 3 and 4 is not filled.
    EXPECT_EQ(form->SvetujNovoSifroZapisa(), 6);
    ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* entry = qobject_cast<TestSifrantVnos*>(w);
        EXPECT_TRUE(entry->nov_vnos);
        EXPECT_EQ(entry->ed_sifra->text(), "6");
        EXPECT_TRUE(entry->ed_sifra->isEnabled());
        screenshot(entry, "entry_form.png");
        entry->ed_naziv->setFocus();
        QTest::keyClicks(entry->ed_naziv, "Novi");
        press(entry, Qt::Key_F9);
    });
    form->grid_dat->setFocus();
    // F2 opens the entry form and returns after it has closed, so the flags below already describe
    // the result. The name is then read by a separate query, to see what reached the database and
    // not just the form.
    press(form->grid_dat, Qt::Key_F2);
    EXPECT_TRUE(form->shranil_zapis);
    EXPECT_EQ(form->shranil_zapis_sifra, "6");
    EXPECT_EQ(column("SELECT NAZIV FROM TEST_SIF WHERE SIFRA = 6"), QStringList{"Novi"});
    EXPECT_EQ(cell(*form, "SIFRA"), "6");

    // Copy of row 2: the name comes along, the code is the next one.
    ASSERT_TRUE(form->locate_code("2"));
    driver.then([](QWidget* w) {
        auto* entry = qobject_cast<TestSifrantVnos*>(w);
        EXPECT_TRUE(entry->novi_vnos_je_kopiranje);
        EXPECT_EQ(entry->kopiranje_stara_sifra, "2");
        EXPECT_EQ(entry->ed_sifra->text(), "7");
        EXPECT_EQ(entry->ed_naziv->text(), "Dva");
        entry->ed_naziv->setFocus();
        // Without selecting first, the typed text would be added to "Dva" instead of replacing it.
        // The name has to change in any case: a unique index on the names would refuse a second
        // "Dva".
        entry->ed_naziv->selectAll();
        QTest::keyClicks(entry->ed_naziv, "Dva kopija");
        press(entry, Qt::Key_F9);
    });
    press(form->grid_dat, Qt::Key_F2, Qt::AltModifier);
    EXPECT_EQ(column("SELECT NAZIV FROM TEST_SIF WHERE SIFRA = 7"), QStringList{"Dva kopija"});
    EXPECT_FALSE(form->novi_vnos_je_kopiranje);

    // Edit row 1, then Ctrl+PgDn to the next record, which is cancelled.
    ASSERT_TRUE(form->locate_code("1"));
    driver.then([](QWidget* w) {
        auto* entry = qobject_cast<TestSifrantVnos*>(w);
        EXPECT_FALSE(entry->nov_vnos);
        EXPECT_FALSE(entry->ed_sifra->isEnabled());
        entry->ed_naziv->setFocus();
        entry->ed_naziv->selectAll();
        QTest::keyClicks(entry->ed_naziv, "Ena popravljena");
        // Ctrl+PgDn saves the record and goes on to the next one, for which an entry form is shown
        // anew. One edit command therefore uses up two steps of the driver.
        press(entry, Qt::Key_PageDown, Qt::ControlModifier);
    });
    driver.then([](QWidget* w) {
        auto* entry = qobject_cast<TestSifrantVnos*>(w);
        EXPECT_EQ(entry->ed_sifra->text(), "2");
        press(entry, Qt::Key_PageDown);  // plain PgDn does not confirm
        EXPECT_TRUE(entry->isVisible());
        EXPECT_TRUE(entry->akcija_po_forma_vnos.isNull());
        press(entry, Qt::Key_Escape);
    });
    // The entry forms have taken the activation, and the grid gets the keyboard only in an active
    // window. As the list is not open for choosing here, Return edits the row.
    activate(*form);
    form->grid_dat->setFocus();
    press(form->grid_dat, Qt::Key_Return);
    EXPECT_EQ(driver.played(), 4);
    EXPECT_TRUE(form->popravljal_zapis);
    // The flag speaks of the last entry form only. Row 1 was saved before the move to row 2, as
    // the query below shows, although the flag is false.
    EXPECT_FALSE(form->shranil_zapis) << "the last form was cancelled";
    EXPECT_EQ(column("SELECT NAZIV FROM TEST_SIF WHERE SIFRA IN (1, 2) ORDER BY SIFRA"),
              (QStringList{"Ena popravljena", "Dva"}));
    EXPECT_EQ(driver.unexpected(), 0);
}

TEST_F(SifrantForm, ARefusedPostKeepsTheEntryFormOpenWithTheValues) {
    auto form = open_form("TEST_SIF");
    ASSERT_TRUE(form);
    ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* entry = qobject_cast<TestSifrantVnos*>(w);
        entry->ed_naziv->setFocus();
        QTest::keyClicks(entry->ed_naziv, "Ena");  // the unique index refuses it
        press(entry, Qt::Key_F9);
    });
    // After the refusal the entry form is shown modally again, which the driver counts as a second
    // showing. It must hold the typed name and the same suggested code, so the user can correct
    // the entry instead of repeating it.
    driver.then([](QWidget* w) {
        auto* entry = qobject_cast<TestSifrantVnos*>(w);
        EXPECT_EQ(entry->ed_naziv->text(), "Ena") << "the user's values are still there";
        EXPECT_EQ(entry->ed_sifra->text(), "6");
        press(entry, Qt::Key_Escape);
    });
    press(form->grid_dat, Qt::Key_F2);
    EXPECT_EQ(driver.played(), 2);
    EXPECT_FALSE(form->shranil_zapis);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TEST_SIF"), 3);
    bool server_text = false;
    for (const RecordedMessage& m : ui_->messages())
        server_text = server_text || m.text.contains("TEST_SIF_NAZIV") || m.text.contains("unique", Qt::CaseInsensitive);
    EXPECT_TRUE(server_text) << "the server's text is shown";
    EXPECT_EQ(form->model()->rowCount(), 3) << "the cancelled row is gone";
}

TEST_F(SifrantForm, TheSuggestedCodeFollowsTheRange) {
    auto form = open_form("TEST_SIF");
    ASSERT_TRUE(form);
    struct Case {
        int od, do_;
        QStringList inserts;
        int expected;
    };
    // The cases run in this order on one table and their inserts stay in it. With no range, 5
    // gives 6; in 100..200, still empty, the lower bound is given; after 199 is added, it gives
    // 200, the upper bound itself. The last case shows that the suggestion does not go beyond
    // 999999999.
    const std::vector<Case> cases = {
        {0, 0, {}, 6},
        {100, 200, {}, 100},
        {100, 200, {"199"}, 200},
        {0, 0, {"999999999"}, 999999999},
    };
    for (const Case& c : cases) {
        for (const QString& code : c.inserts)
            db_.exec("INSERT INTO TEST_SIF VALUES (" + code + ", 'N" + code + "', 0)");
        form->SvetujNovoSifroOdSifre = c.od;
        form->SvetujNovoSifroDoSifre = c.do_;
        EXPECT_EQ(form->SvetujNovoSifroZapisa(), c.expected) << c.od << ".." << c.do_;
    }
    db_.exec("DELETE FROM TEST_SIF WHERE SIFRA = 999999999");
    db_.exec("INSERT INTO TEST_SIF VALUES (1000000005, 'Velika', 0)");
    form->SvetujNovoSifroOdSifre = form->SvetujNovoSifroDoSifre = 0;
    EXPECT_EQ(form->SvetujNovoSifroZapisa(), 999999999);
    // The rows below 500 are now 1, 2, 5 and 199, so the answer is 199 + 1.
    form->set_table_filter("SIFRA < 500");
    EXPECT_EQ(form->SvetujNovoSifroZapisa(), 200) << "filtered: codes of 1000000000 and more are ignored";
    form->novi_vnos_ponudi_sifro = false;
    EXPECT_EQ(form->SvetujNovoSifroZapisa(), 0);
}

TEST_F(SifrantForm, DeleteChecksTheLinkedTablesAndLogs) {
    auto form = open_form("TEST_SIF");
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->locate_code("2"));
    // Code 2 is used by a row of TEST_DOK, so it may not go. This refusal comes as a printed
    // report and not as a message box, which is why the title of the report is checked.
    press(form->grid_dat, Qt::Key_F7);
    EXPECT_EQ(report_.title, "PREPOVED BRISANJA");
    EXPECT_EQ(count("SELECT COUNT(*) FROM TEST_SIF WHERE SIFRA = 2"), 1);
    EXPECT_FALSE(form->brisan_zapis);

    ASSERT_TRUE(form->locate_code("5"));
    // Applies to the next question only. The second F7 below asks again and goes through.
    ui_->answer_next(false);
    press(form->grid_dat, Qt::Key_F7);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TEST_SIF WHERE SIFRA = 5"), 1) << "not confirmed";

    press(form->grid_dat, Qt::Key_F7);
    EXPECT_TRUE(form->brisan_zapis);
    EXPECT_EQ(form->brisan_zapis_sifra, "5");
    EXPECT_EQ(count("SELECT COUNT(*) FROM TEST_SIF WHERE SIFRA = 5"), 0);
    // Exactly one entry: neither the refused nor the unconfirmed deletion has left a trace in the
    // log.
    EXPECT_EQ(column("SELECT PODOPRAVILO || '/' || SIFRA FROM LOGDAT"), QStringList{"003/5"});
    EXPECT_EQ(form->model()->rowCount(), 2);
}

TEST_F(SifrantForm, AFailedDeleteRollsEverythingBack) {
    db_.exec("CREATE EXCEPTION NE_BRISI 'Partnerja ni dovoljeno brisati'");
    // Refuses partner 40 alone and only at the row itself, when its bank account has already been
    // deleted. The account and the empty log checked below therefore depend on the rollback of the
    // whole transaction.
    db_.exec("CREATE TRIGGER PARTNER_BD FOR PARTNER BEFORE DELETE AS BEGIN "
             "IF (OLD.SIFRA = 40) THEN EXCEPTION NE_BRISI; END");
    Tvf_n_sifrant form(nullptr, "PARTNER");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(form.locate_code("40"));
    form.actBrisiExecute();
    EXPECT_FALSE(form.brisan_zapis);
    EXPECT_TRUE(ui_->last_message().text.contains("Partnerja ni dovoljeno brisati"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM PARTNER WHERE SIFRA = 40"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM PARTNER_ZR WHERE SIFRA = 40"), 1) << "the bank account is back";
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGDAT"), 0);

    // Partner 30 gets an account of its own, so the successful deletion also shows that the linked
    // rows go along with the partner.
    db_.exec("INSERT INTO PARTNER_ZR VALUES (30, 'SI56 030')");
    ASSERT_TRUE(form.locate_code("30"));
    form.actBrisiExecute();
    EXPECT_TRUE(form.brisan_zapis);
    EXPECT_EQ(count("SELECT COUNT(*) FROM PARTNER_ZR WHERE SIFRA = 30"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM PARTNER WHERE SIFRA = 30"), 0);
}

// A partner goes from the cloud platform first: a refusal there keeps it here.
TEST_F(SifrantForm, DeletingAPartnerAsksTheCloudFirst) {
    std::vector<qint64> asked;
    bool accept = false;
    // The hook captures local variables of this test by reference while the hooks are shared by
    // the whole program, so it has to be taken out again before those variables go.
    code_change_hooks().cloud_delete_partner = [&](qint64 code) {
        asked.push_back(code);
        return accept;
    };
    Tvf_n_sifrant form(nullptr, "PARTNER");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(form.locate_code("30"));
    form.actBrisiExecute();
    EXPECT_FALSE(form.brisan_zapis);
    EXPECT_EQ(ui_->last_message().text, "Brisanje se ni izvedlo!");
    EXPECT_EQ(count("SELECT COUNT(*) FROM PARTNER WHERE SIFRA = 30"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGDAT"), 0);

    accept = true;
    form.actBrisiExecute();
    code_change_hooks().cloud_delete_partner = nullptr;
    EXPECT_TRUE(form.brisan_zapis);
    EXPECT_EQ(count("SELECT COUNT(*) FROM PARTNER WHERE SIFRA = 30"), 0);
    // One question for each attempt: the refusal is not remembered, and the second deletion asks
    // anew with the same code.
    EXPECT_EQ(asked, (std::vector<qint64>{30, 30}));
}

// A server kind without explicit transactions, on a row whose empty code skips the check
// of its uses: the platform's copy, the trace and the row would go one by one. Nothing is
// deleted, the platform is not asked, and it is said.
TEST_F(SifrantForm, ADeleteThatGetsNoTransactionDeletesNothing) {
    db_.exec("INSERT INTO PARTNER VALUES (0, 'Brez šifre', '')");
    int asked = 0;
    code_change_hooks().cloud_delete_partner = [&](qint64) {
        ++asked;
        return true;
    };
    Tvf_n_sifrant form(nullptr, "PARTNER");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(form.locate_code("0"));
    // The kind is changed just for the deletion. Opening the form before and counting the rows
    // afterwards run under the normal kind, so what is tested is the start of the transaction
    // alone.
    defs_.driver = 'S';
    form.actBrisiExecute();
    defs_.driver = 'I';
    code_change_hooks().cloud_delete_partner = nullptr;
    EXPECT_FALSE(form.brisan_zapis);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(ui_->last_message().text.contains(QString::fromUtf8("ni mogoče začeti")))
        << ui_->last_message().text.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM PARTNER WHERE SIFRA = 0"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGDAT"), 0);
}

TEST_F(SifrantForm, BansWarnAndDoNothing) {
    auto form = open_form("TEST_SIF");
    ASSERT_TRUE(form);
    form->prepovej_spremembe = true;
    // Has no steps on purpose: an entry form opened in spite of the ban would be closed and
    // counted as unexpected, instead of waiting for a user.
    ModalDriver driver;
    press(form->grid_dat, Qt::Key_F2);
    press(form->grid_dat, Qt::Key_F7);
    form->actPopraviExecute();
    EXPECT_EQ(ui_->take_message_texts(), (QStringList{"Prepoved dodajanja zapisov!", "Prepoved brisanja zapisov!",
                                                       "Prepoved popravljanja zapisov!"}));
    EXPECT_EQ(driver.unexpected(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TEST_SIF"), 3);
}

TEST_F(SifrantForm, ACodeChangeMovesTheLinkedRows) {
    // Must be set before the form is opened: with this user the button that otherwise chooses a
    // row changes its code instead, as the caption shows.
    current_company().user_id = -1;
    auto form = open_form("TEST_SIF");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->uporabi->text(), QString::fromUtf8("&Spremeni šifro"));
    ASSERT_TRUE(form->locate_code("2"));
    EkranScript script;
    // Looks for the edit by the start of its name, as the rest of the name is not fixed here,
    // fills the first one found and confirms with F9.
    auto new_code = [](EkranDriver& d, const QString& text) {
        for (QLineEdit* e : d.dialog().findChildren<QLineEdit*>())
            if (e->objectName().startsWith("VNOS_")) {
                d.set_text(e->objectName(), text);
                break;
            }
        d.f9();
    };
    script.then([&](EkranDriver& d) { new_code(d, "0"); });   // refused: "Vnesi novo šifro!"
    script.then([&](EkranDriver& d) { new_code(d, "20"); });
    // A single call plays both steps: after the refused 0 the dialog asks again, and 20 is
    // accepted.
    form->actUporabiExecute();
    EXPECT_EQ(script.played(), 2);
    EXPECT_TRUE(ui_->take_message_texts().contains(QString::fromUtf8("Vnesi novo šifro!")));
    EXPECT_EQ(form->presifracija_stara_sifra_int, 2);
    EXPECT_EQ(form->presifracija_nova_sifra_int, 20);
    // The document that pointed to code 2 now points to 20, so no link is left to a code that is
    // gone.
    EXPECT_EQ(column("SELECT TEST_SIF FROM TEST_DOK"), QStringList{"20"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM TEST_SIF WHERE SIFRA = 20"), 1);

    ASSERT_TRUE(form->locate_code("20"));
    script.then([&](EkranDriver& d) { new_code(d, "1"); });  // an existing code: the question, answered No
    // Says No to the question whether to go on with a code that exists already. Both rows must
    // then remain, 20 unchanged and 1 not joined with it.
    ui_->answer_next(false);
    form->actUporabiExecute();
    EXPECT_EQ(count("SELECT COUNT(*) FROM TEST_SIF WHERE SIFRA IN (1, 20)"), 2) << "nothing merged";
}

TEST_F(SifrantForm, ACharacterCodeIsUpperCasedAndPadded) {
    current_company().user_id = -1;
    Tvf_n_sifrant form(nullptr, "TEST_CHR");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(form.locate_code("X1"));
    EkranScript script;
    script.then([](EkranDriver& d) {
        for (QLineEdit* e : d.dialog().findChildren<QLineEdit*>())
            if (e->objectName().startsWith("VNOS_")) {
                d.set_text(e->objectName(), "ab");
                break;
            }
        d.f9();
    });
    form.actUporabiExecute();
    // The typed "ab" becomes "AB" and is filled up with zeros on the left to five characters. The
    // query has no condition, so it also shows that the old code was replaced and no second row
    // was added.
    EXPECT_EQ(column("SELECT SIFRA FROM TEST_CHR"), QStringList{"000AB"});
}

TEST_F(SifrantForm, BooleanFieldsAreCheckColumns) {
    auto form = open_form("TEST_SIF");
    ASSERT_TRUE(form);
    // The list has an empty first entry, so the field names start at index 1.
    EXPECT_EQ(form->BooleanPolja, (QStringList{QString(), "AKTIVEN"}));
    const int column = captions(*form).indexOf("AKTIVEN");
    ASSERT_GE(column, 0);
    EXPECT_EQ(form->model()->column_kind(column), TableColumn::Kind::Check);
    // The state is asked for under the check role, as a check box is drawn from that and not from
    // the display text. The first two rows hold different values, so a column stuck in one state
    // would be noticed.
    EXPECT_EQ(form->model()->data(form->model()->index(0, column), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(form->model()->data(form->model()->index(1, column), Qt::CheckStateRole).toInt(), Qt::Unchecked);
}

}  // namespace
}  // namespace zeter::test
