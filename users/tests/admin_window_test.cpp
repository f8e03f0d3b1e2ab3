// The administration window offscreen on a real companies database: its rows, views and
// colours, leaving, and every command with its checks, read back through a second
// connection; a failing statement leaves the store, the matrix and the grid as they were.
#include "core/crypto/password_scramble.h"
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/state/menu_rights.h"
#include "core/state/company_state.h"
#include "forms/interfaces/grid_outputs.h"
#include "forms/interfaces/mail_compose.h"
#include "forms/interfaces/report_object.h"
#include "grids/register_grids.h"
#include "paramdialog/multisif/vmulti_sif.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/qt_print.h"
#include "users/entry/menu_rights_choice.h"
#include "users/admin/user_mail.h"
#include "users/admin/vp_skupna_gesla.h"
#include "users/entry/vp_skupna_gesla_vnos.h"
#include "users/tests/users_fixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QListWidget>
#include <QSet>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace zeter {
namespace {

struct PrintedLine {
    QStringList values;
};

// A report that keeps its columns' variables and the values of every printed record.
class ColumnRowsReport : public PForm {
public:
    // Kept outside the report because the factory hands the report over in a unique_ptr. The test
    // reads the record after the report itself may be gone.
    struct Record {
        QString title;
        std::vector<QStringList> lines;
        bool ended = false, discarded = false, finished = false;
    };
    explicit ColumnRowsReport(Record& r) : r_(r) {}
    // Both forms of Init keep just the title and report success, so the tests do not depend on
    // which one the window calls.
    bool Init(int, int, const QString& title, const QString&, bool) override {
        r_.title = title;
        return true;
    }
    bool Init(int, bool, const QString& title, const QString&, int, int, int, bool) override {
        r_.title = title;
        return true;
    }
    // The column gets the address of a variable, not a value. The caller fills its variables
    // before each PrintRecord, and they have to live until the last one.
    bool AddTextColumn(int, const QString&, int, const QString* v, int, db::Dataset*, const QString&, const QString&,
                       int, const QString&) override {
        texts_.push_back(v);
        order_.push_back(false);
        return true;
    }
    bool AddIntegerColumn(int, const QString&, int, const int* v, int, db::Dataset*, const QString&, const QString&,
                          int, const QString&) override {
        ints_.push_back(v);
        order_.push_back(true);
        return true;
    }
    // order_ tells for each column which list to take from, and t and i move on only when their
    // own kind is used. With columns integer, text, text the order is true, false, false and the
    // line is *ints_[0], *texts_[0], *texts_[1].
    void PrintRecord(int, int, double, double) override {
        QStringList line;
        std::size_t t = 0, i = 0;
        for (bool integer : order_) line << (integer ? QString::number(*ints_[i++]) : *texts_[t++]);
        r_.lines.push_back(line);
    }
    void PrintLeftLine(const QString&) override {}
    // The three ends are kept apart because the tests tell a report that was printed (ended and
    // finished) from one that was dropped (discarded).
    void EndListing() override { r_.ended = true; }
    void Discard() override { r_.discarded = true; }
    bool Finish() override { r_.finished = true; return true; }

private:
    Record& r_;
    // Pointers to the caller's variables; the report neither owns nor copies them.
    std::vector<const QString*> texts_;
    std::vector<const int*> ints_;
    // One entry for each column in the order added, true for an integer. Its length is the sum of
    // the lengths of texts_ and ints_, which PrintRecord relies on.
    std::vector<bool> order_;
};

class AdminWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // A static local is initialised once in the process, so the grids are registered by the
        // first test and not again by the following ones.
        static const bool grids = (register_grids(), true);
        (void)grids;
        // Requests for mail end up in mails_ and nothing is sent. The lambda holds this, so
        // TearDown puts the previous form back.
        previous_mail_ = set_send_email_form([this](const SendEmailRequest& r) {
            mails_.push_back(r);
            return QString();
        });
        // A new report is made for each request, but they all write to the same report_. A test
        // that prints twice has to clear it in between.
        previous_report_ = set_report_object_factory([this] { return std::make_unique<ColumnRowsReport>(report_); });
        d_.db.exec("INSERT INTO ZAVIZ (SIFRA, NAZIV) VALUES (1, 'Prva d.o.o.')");
        d_.db.exec("INSERT INTO ZAVIZ (SIFRA, NAZIV) VALUES (2, 'Druga d.o.o.')");
        d_.db.exec("INSERT INTO ZAVIZ (SIFRA, NAZIV) VALUES (3, 'Tretja d.o.o.')");
        // The four users cover different cases: ANA has an address and a Windows user, BOR has
        // neither, CENE has an address but no rights, and DANI is inactive. Their stored password
        // is the literal 'h', so a test sees at once whether a command replaced it.
        user("ANA", "ana@example.com", "W_ANA");
        user("BOR", "", "");
        user("CENE", "cene@example.com", "");
        user("DANI", "", "");
        d_.db.exec("UPDATE UPORABNIK_PODATKI SET NEAKTIVEN = 1 WHERE NAZIV = 'DANI'");
        // ANA's two menu lines are separated by CR LF, as the window stores them. DANI's right has
        // empty menus, which is still a right: the window reads it as "+0", while a missing right
        // shows as "--".
        right(1, "ANA", "WYRN", "+1\r\n+2");
        right(2, "ANA", "TQ", "+3");
        right(2, "BOR", "WYRN", "+4");
        right(3, "DANI", "TQ", "");
        current_company().exe_dir = d_.db.folder();
    }
    void TearDown() override {
        // The window is destroyed before the hooks are put back, so it never meets the previous
        // ones.
        w_.reset();
        set_send_email_form(previous_mail_);
        set_report_object_factory(previous_report_);
    }
    // The values go into the SQL text as they are, so they must not hold a single apostrophe. The
    // same goes for right().
    void user(const QString& name, const QString& email, const QString& win) {
        d_.db.exec(QStringLiteral("INSERT INTO UPORABNIK_PODATKI (NAZIV, EMAIL, WIN_USER, GESLO) VALUES ('%1', '%2', "
                                  "'%3', 'h')")
                       .arg(name, email, win));
    }
    void right(int firma, const QString& naziv, const QString& program, const QString& menuji) {
        d_.db.exec(QStringLiteral("INSERT INTO UPORABNIK_PRAVICE (FIRMA, NAZIV, IME_PROGRAMA, MENUJI) VALUES "
                                  "(%1, '%2', '%3', '%4')")
                       .arg(firma)
                       .arg(naziv, program, menuji));
    }
    // Rows inserted by a test have to be there before this call if the window is to show them.
    // Processing the events lets the window lay itself out, which the tests on colours and
    // rectangles need.
    Tvf_skupna_gesla& open() {
        w_ = std::make_unique<Tvf_skupna_gesla>();
        w_->m.WorkingFolder = folder_.path();
        w_->resize(1400, 900);
        w_->show();
        QCoreApplication::processEvents();
        return *w_;
    }
    // Values of the table read through a second, separate attachment.
    QStringList stored(const QString& sql) {
        // A separate attachment sees committed data only, so a value found here was really saved
        // and not just written in the window's open transaction. It is opened anew on each call
        // and so reads the latest state.
        auto second = d_.db.open_second("SECOND");
        db::Query q;
        q.set_connection(second.get());
        q.set_sql(sql);
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next()) {
            QStringList cells;
            // Trimming takes the padding off fixed-length columns. A CR LF inside a value stays,
            // so menus on two lines read "+1\r\n+2".
            for (int i = 0; i < q.field_count(); ++i) cells << q.field(i).as_string().trimmed();
            out << cells.join("|");
        }
        return out;
    }
    // The fixed order makes the result comparable as a whole list, so a surplus right fails a test
    // just as a missing one does.
    QStringList rights_of(const QString& name) {
        return stored("SELECT FIRMA, IME_PROGRAMA, MENUJI FROM UPORABNIK_PRAVICE WHERE NAZIV = '" + name +
                      "' ORDER BY FIRMA, IME_PROGRAMA");
    }
    // The grid rows as "company|user|cells of the programs".
    QStringList rows() {
        // The rows come from the dataset behind the grid, so grouping and collapsed groups do not
        // matter. Leaving out the two indexes and the Windows user gives company, user and then
        // the programs by name: "002 - Druga d.o.o.|ANA|+3|--" is TQ with "+3" and no right for
        // WYRN.
        QStringList out;
        memdata::MemDataset& mt = *w_->mt();
        for (const db::Row& r : mt.rows()) {
            QStringList cells;
            for (int c = 0; c < mt.field_count(); ++c) {
                const QString name = mt.field_def(c).name;
                if (name == "FX" || name == "UX" || name == "WIN_USER") continue;
                cells << r[static_cast<std::size_t>(c)].toString();
            }
            out << cells.join("|");
        }
        return out;
    }
    // The window keys its rows by positions in its own lists, not by names or company numbers.
    // focus_row and find_key take these indexes, and FindUser gives 0 when there is no such user.
    int ux(const QString& name) { return w_->m.FindUser(name, 0); }
    int fx(int company) { return w_->m.FindCompany(company, 1); }
    // Takes the texts away, so each call returns what was shown since the one before. A call whose
    // result is ignored just empties the list.
    QStringList messages() { return d_.ui->take_message_texts(); }

    // Members are destroyed from the last to the first, so the database, declared first, outlives
    // the window and the folder.
    test::UsersDatabase d_;
    QTemporaryDir folder_;
    std::unique_ptr<Tvf_skupna_gesla> w_;
    std::vector<SendEmailRequest> mails_;
    ColumnRowsReport::Record report_;
    SendEmailForm previous_mail_;
    ReportObjectFactory previous_report_;
};

TEST_F(AdminWindow, RowsCellsAndViews) {
    // The two lines are joined by two spaces: 11 characters, 2 spaces and the first 17 of the
    // second line make 30, so its "0123" falls away.
    d_.db.exec("UPDATE UPORABNIK_PRAVICE SET MENUJI = '+ABCDEFGHIJ\r\n+KLMNOPQRSTUVWXYZ0123' WHERE NAZIV = 'BOR'");
    Tvf_skupna_gesla& w = open();
    EXPECT_EQ(w.windowTitle(), "Administracija uporabnikov in gesel");
    // Position 0 is left empty, so program indexes start at 1: TQ is 1 and WYRN is 2. The list is
    // made of the programs found in the rights.
    EXPECT_EQ(w.m.BufProgrami, QStringList({"", "TQ", "WYRN"}));
    EXPECT_EQ(rows(), QStringList({"001 - Prva d.o.o.|ANA|--|+1  +2",
                                   "001 - Prva d.o.o.|CENE|--|--",  // no rights: under the first company
                                   "002 - Druga d.o.o.|ANA|+3|--",
                                   "002 - Druga d.o.o.|BOR|--|+ABCDEFGHIJ  +KLMNOPQRSTUVWXYZ",  // cut to 30
                                   "003 - Tretja d.o.o.|DANI|+0|--"}));
    auto* tree = qobject_cast<QTreeView*>(w.grid());
    ASSERT_TRUE(tree);
    // The column that is grouped by is hidden, since its value already stands in the group rows.
    EXPECT_EQ(grid_view_groups(w.grid()), QStringList({"PODJETJE"}));
    EXPECT_TRUE(tree->isColumnHidden(w.column_of("PODJETJE")));
    EXPECT_FALSE(tree->isColumnHidden(w.column_of("UPORABNIK")));
    EXPECT_TRUE(tree->isColumnHidden(w.column_of("FX")));
    EXPECT_EQ(tree->model()->rowCount(), 3);  // three company groups

    w.view_by_users();
    EXPECT_EQ(grid_view_groups(w.grid()), QStringList({"UPORABNIK"}));
    EXPECT_FALSE(tree->isColumnHidden(w.column_of("PODJETJE")));
    EXPECT_TRUE(tree->isColumnHidden(w.column_of("UPORABNIK")));
    EXPECT_TRUE(tree->isColumnHidden(w.column_of("UX")));
    // One group for each of the four users; ANA with rows in two companies is still one group.
    EXPECT_EQ(tree->model()->rowCount(), 4);

    w.collapse_all_groups();
    // Checked first, because otherwise the button could pass without having opened anything.
    EXPECT_FALSE(tree->isExpanded(tree->model()->index(0, 0)));
    w.button("btnRazpri1")->click();  // one level: everything opens
    for (int r = 0; r < 4; ++r) EXPECT_TRUE(tree->isExpanded(tree->model()->index(r, 0)));

    // The focused cell: a program column names its program; other columns do not.
    ASSERT_TRUE(w.focus_row(fx(2), ux("BOR"), "WYRN"));
    FocusedCell c = w.GetFocusedCell();
    EXPECT_EQ(c.user_name, "BOR");
    EXPECT_EQ(c.company, fx(2));
    EXPECT_EQ(c.program_code, "WYRN");
    EXPECT_TRUE(c.program_column);
    ASSERT_TRUE(w.focus_row(fx(2), ux("BOR"), "WIN_USER"));
    EXPECT_FALSE(w.GetFocusedCell().program_column);
    // The top rows of the tree are groups, so making one current leaves the focused cell without a
    // user, which is index 0.
    tree->setCurrentIndex(tree->model()->index(0, 0));  // a group row names no user
    EXPECT_EQ(w.GetFocusedCell().user, 0);

    const QString shots = qEnvironmentVariable("ZETER_SCREENSHOTS");
    if (!shots.isEmpty()) {
        EXPECT_TRUE(w.grab().save(shots + "/user_administration_v2.png"));
    }
}

// The company groups read "Podjetje : " + number + " - " + name, drawn on across the row,
// although the column that holds them is only as wide as the user names.
TEST_F(AdminWindow, CompanyGroupRowsShowTheNumberAndNameWhole) {
    Tvf_skupna_gesla& w = open();
    auto* tree = qobject_cast<QTreeView*>(w.grid());
    ASSERT_TRUE(tree);
    // The group's text is read from the column of the users, the first one visible while PODJETJE
    // is hidden by the grouping.
    const QModelIndex group = tree->model()->index(0, w.column_of("UPORABNIK"));
    // Makes sure that row 0 is a group with rows below it and not a user row.
    ASSERT_TRUE(tree->model()->hasChildren(tree->model()->index(0, 0)));
    const QString text = group.data().toString();
    EXPECT_EQ(text, "Podjetje : 001 - Prva d.o.o.");
    const QRect cell = tree->visualRect(group);
    const int text_width = QFontMetrics(tree->font()).horizontalAdvance(text);
    // The premise of the test: if the text fitted into the column, ink inside the cell would say
    // nothing about drawing across the row.
    ASSERT_LT(cell.width() + 20, text_width);  // the column alone could not hold it
    // The viewport is grabbed and not the whole tree, because visualRect gives its coordinates in
    // the viewport.
    const QImage image = tree->viewport()->grab().toImage();
    // Ink past the column's edge, where a cut text would have left the row empty.
    bool ink = false;
    // The search begins a few pixels past the edge, so a line at the border of the cell does not
    // count as text. It ends where the text or the image ends, and a lightness below 128 is taken
    // as a dark letter on the light ground.
    for (int x = cell.right() + 4; x < std::min(cell.left() + text_width, image.width()) && !ink; ++x)
        for (int y = cell.top(); y <= cell.bottom() && !ink; ++y) ink = image.pixelColor(x, y).lightness() < 128;
    EXPECT_TRUE(ink);

    // By users the company stands in its column, which is as wide as its texts.
    w.view_by_users();
    const int company = w.column_of("PODJETJE");
    ASSERT_FALSE(tree->isColumnHidden(company));
    // Only the width is checked here, against the longest of the three company texts.
    EXPECT_GE(tree->columnWidth(company), QFontMetrics(tree->font()).horizontalAdvance("003 - Tretja d.o.o."));
}

TEST_F(AdminWindow, ColoursFromTheRenderedGrid) {
    Tvf_skupna_gesla& w = open();
    // DANI is inactive and has a new password, CENE has just the new password. The two colours
    // below then show which of the marks comes first. The values are set in memory and never
    // stored.
    w.m.Users[static_cast<std::size_t>(ux("DANI"))].SprGeslo = "NOVO";  // inactive wins
    w.m.Users[static_cast<std::size_t>(ux("CENE"))].SprGeslo = "NOVO";
    auto* tree = qobject_cast<QTreeView*>(w.grid());
    ASSERT_TRUE(w.focus_row(fx(1), ux("ANA"), "TQ"));
    tree->clearSelection();
    // Focusing the cell is just the way to get its index. The focus then goes back to ANA's cell
    // and the selection is cleared, as the focused cell is painted in its own colour and would
    // hide the one looked for.
    const auto colour_at = [&](int f, int u, const QString& field) {
        EXPECT_TRUE(w.focus_row(f, u, field));
        const QModelIndex i = tree->currentIndex();
        w.focus_row(fx(1), ux("ANA"), "TQ");  // the focus elsewhere again
        tree->clearSelection();
        const QRect r = tree->visualRect(i);
        const QImage image = tree->viewport()->grab().toImage();
        // The pixel lies near the right edge at half height, away from the short "--" at the left
        // of the cell.
        return image.pixelColor(r.right() - 2, r.center().y()).name();
    };
    EXPECT_EQ(colour_at(fx(3), ux("DANI"), "WYRN"), "#ffcccc");
    EXPECT_EQ(colour_at(fx(1), ux("CENE"), "WYRN"), "#83a9e9");
    // colour_at left the focus on ANA's TQ cell, so this is its rectangle.
    const QRect focused = tree->visualRect(tree->currentIndex());
    const QImage image = tree->viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(focused.right() - 6, focused.center().y()).name(), "#000080");

    // While a program's rights are being deleted the focused cell has a red frame.
    w.BrisanjePravicIdx = 1;
    const QImage framed = tree->viewport()->grab().toImage();
    // Two pixels inside the left edge lie on the frame, while the point near the right edge is
    // inside it and must keep the colour of the focused cell.
    EXPECT_EQ(framed.pixelColor(focused.left() + 2, focused.center().y()).name(), "#ff0000");
    EXPECT_EQ(framed.pixelColor(focused.right() - 6, focused.center().y()).name(), "#000080");
    w.BrisanjePravicIdx = 0;
}

TEST_F(AdminWindow, OnlyEscLeavesAndThePasswordsGoWithTheWindow) {
    Tvf_skupna_gesla& w = open();
    // Index 1 is the first user; index 0 stands for no user.
    w.m.Users[1].SprGeslo = "SKRIVNO";
    // close() is turned down without a question: the list of messages checked further down holds
    // only the one from Esc.
    w.close();
    EXPECT_TRUE(w.isVisible());
    // The answer has to be lined up before the key, because the question is shown and answered
    // inside the keyClick call.
    d_.ui->answer_next(false);
    QTest::keyClick(w.grid(), Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    // messages() leaves the list as it is, unlike take_message_texts(), so the text can still be
    // checked below. back() needs a list that is not empty.
    ASSERT_FALSE(d_.ui->messages().empty());
    EXPECT_FALSE(d_.ui->messages().back().default_yes);  // Enter alone keeps the window
    EXPECT_EQ(messages(), QStringList({QString::fromUtf8("Ali zares želiš zapustiti Administracijo uporabnikov?")}));
    d_.ui->answer_next(true);
    w.action("actIzhod")->trigger();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.IxIzhod, 2);
    // The window is only hidden, its object still lives in w_, so its list of users can be looked
    // at after leaving.
    for (const RecUporabnikFirmeProgrami& u : w.m.Users) EXPECT_TRUE(u.SprGeslo.isEmpty());
}

TEST_F(AdminWindow, WithoutUsersTheDefaultProgramsBecomeTheColumns) {
    // Emptied before open(), as the window chooses its program columns from the rights it finds
    // when it loads.
    d_.db.exec("DELETE FROM UPORABNIK_PRAVICE");
    d_.db.exec("DELETE FROM UPORABNIK_PODATKI");
    Tvf_skupna_gesla& w = open();
    EXPECT_EQ(messages(), QStringList({"POZOR!\r\nV podatkovnih bazah podjetij ni nastavljenih nobenih uporabnikov.\r\n"
                                       "Nastavil bom vse programe, ne bom pa nastavil nobenega uporabnika."}));
    EXPECT_EQ(w.m.MaxBufProgrami(), 18);
    // The 18 program columns and five others: the two indexes, the Windows user, the company and
    // the user, 23 in all.
    EXPECT_EQ(w.mt()->field_count(), 3 + 18 + 2);
    EXPECT_EQ(w.mt()->record_count(), 0);
}

// The rows of the dialog of F2: page one, then the programs and the companies.
struct AddUserInput {
    // The members are filled by position in the tables of cases below, so their order must stay.
    // What a case leaves out keeps its default, which is valid input.
    QString name, email, password, confirmation;
    QStringList menus{"+1"};
    bool all_programs = true;
    // Programs to untick one by one after the box for all programs has been set.
    QStringList unticked;
    bool all_companies = true;
    // Used only when all_companies is false. The text is a list of company numbers such as "1,3"
    // or a range such as "1..3".
    QString companies;
    bool keep_memo = false;  // the memo as the step left it
};

// The dialog's memo ("MEMO_n").
QString memo_of(test::EkranDriver& e) {
    // The number after the prefix depends on the dialog, so the memo is found by the start of its
    // name; the first match is taken.
    for (QWidget* w : e.dialog().findChildren<QWidget*>())
        if (w->objectName().startsWith("MEMO_")) return w->objectName();
    ADD_FAILURE() << "no memo";
    return {};
}

// The dialog's check list.
QString list_of(test::EkranDriver& e) {
    const QList<QListWidget*> lists = e.dialog().findChildren<QListWidget*>();
    // More than one list is reported as a failure and the first is still returned, so the step can
    // go on and close its dialog.
    if (lists.size() != 1) ADD_FAILURE() << lists.size() << " check lists";
    return lists.isEmpty() ? QString() : lists.front()->objectName();
}

// The places in the list of inputs depend on the number of programs. With two of them 10 and 11
// are the boxes of TQ and WYRN, 12 is the box for all companies and 13 the picker. A new input in
// the dialog moves the ones after it.
void fill_add_user(test::EkranDriver& e, const AddUserInput& in, const QStringList& programs) {
    const QStringList f = test::dialog_inputs(&e.dialog());
    e.set_text(f[0], in.name);
    e.set_text(f[4], in.email);
    e.set_text(f[6], in.password);
    e.set_text(f[7], in.confirmation);
    if (!in.keep_memo) e.set_text(memo_of(e), in.menus.join("\n"));
    // Set before the single boxes, so that a program unticked below is not ticked again by it.
    e.set_check(f[9], in.all_programs);
    for (int p = 0; p < programs.size(); ++p)
        if (in.unticked.contains(programs[p])) e.set_check(f[10 + p], false);
    e.set_check(f[10 + programs.size()], in.all_companies);
    if (!in.all_companies) {
        // The picker is switched to its list of codes first, since the text goes into that field.
        auto* picker = qobject_cast<TvMultiSif*>(e.field(f[11 + programs.size()]));
        picker->setTip(mstVec);
        picker->Vec()->setText(in.companies);
    }
    // Confirms the dialog and comes last: it may be closed when this returns.
    e.f9();
}

TEST_F(AdminWindow, AddUserWithAllProgramsThenOneUntickedAndTheMailOfferedAfter) {
    Tvf_skupna_gesla& w = open();
    const QStringList programs{"TQ", "WYRN"};
    // The command runs its dialogs before trigger() returns, so the steps must be lined up
    // beforehand. They are played in order, one for each dialog shown.
    test::EkranScript script;
    script.then([&](test::EkranDriver& e) {
        // The name and the password are put into capitals before they are compared and stored.
        // That is why "Geslo1" and "GESLO1" count as equal, the user becomes EVA, and the hash
        // below is that of "GESLO1".
        AddUserInput in{"eva", "eva@example.com", "Geslo1", "GESLO1"};
        in.unticked = {"TQ"};
        in.all_companies = false;
        in.companies = "1,3";
        fill_add_user(e, in, programs);
    });
    script.then([&](test::EkranDriver& e) {
        // The mail offer: a new password and changed rights are ticked.
        EXPECT_EQ(e.dialog().windowTitle(), QString::fromUtf8("Pošiljanje podatkov in pravic po ePošti"));
        const QStringList f = test::dialog_inputs(&e.dialog());
        // Eight inputs, because a password set in this window adds its own box at 6 and moves the
        // one for the rights to 7.
        ASSERT_EQ(f.size(), 8);
        EXPECT_FALSE(e.checked(f[5]));
        EXPECT_TRUE(e.checked(f[6]));
        EXPECT_TRUE(e.checked(f[7]));
        e.f9();
    });
    w.action("actDodajUporabnika")->trigger();
    EXPECT_EQ(script.played(), 2);
    // TQ was unticked and company 2 not chosen, so two of the six possible rights are written.
    EXPECT_EQ(rights_of("EVA"), QStringList({"1|WYRN|+1", "3|WYRN|+1"}));
    EXPECT_EQ(stored("SELECT GESLO, EMAIL FROM UPORABNIK_PODATKI WHERE NAZIV = 'EVA'"),
              QStringList({password_hash("GESLO1") + "|eva@example.com"}));
    EXPECT_TRUE(rows().contains("001 - Prva d.o.o.|EVA|--|+1"));
    EXPECT_TRUE(rows().contains("003 - Tretja d.o.o.|EVA|--|+1"));
    EXPECT_EQ(w.GetFocusedCell().user_name, "EVA");
    ASSERT_EQ(mails_.size(), 1u);
    EXPECT_EQ(mails_[0].recipient, "eva@example.com");
    EXPECT_EQ(mails_[0].subject, QString::fromUtf8("Pošiljanje podatkov uporabnika"));
    EXPECT_TRUE(mails_[0].attachments.isEmpty());
    // The database holds only the hash. The readable password comes from the user's SprGeslo,
    // which the window keeps in memory until it is left.
    EXPECT_TRUE(mails_[0].text.contains("in novo uporabniško geslo GESLO1 in pravice\r\n"));
    EXPECT_TRUE(mails_[0].text.endsWith("Podjetje (1) Prva d.o.o.: WYRN;\r\nPodjetje (3) Tretja d.o.o.: WYRN;"));
    EXPECT_TRUE(messages().isEmpty());
}

// F1 on "Menuji" offers the menu rights the programs read; the ticked ones are written
// one on a line, the typed lines stay, and the new user's rights carry them.
TEST_F(AdminWindow, AddUserMenusByF1) {
    Tvf_skupna_gesla& w = open();
    const QStringList programs{"TQ", "WYRN"};
    test::EkranScript script;
    // The steps nest: F1 opens the choice while this step is still running, the next step plays
    // inside press(), and then this one goes on. The order of the four steps is therefore dialog,
    // first choice, second choice, mail offer.
    script.then([&](test::EkranDriver& e) {
        const QString memo = memo_of(e);
        e.type(memo, "+1");
        e.press(Qt::Key_F1);  // the choice below: "+P" ticked
        EXPECT_EQ(e.text(memo), "+1\n+P");
        // The focus is put on the memo again before the second F1, since the key works on the
        // focused field.
        e.focus(memo);
        e.press(Qt::Key_F1);  // the choice shows "+P" ticked; Esc keeps the field
        EXPECT_EQ(e.text(memo), "+1\n+P");
        AddUserInput in{"eva", "eva@example.com", "Geslo1", "GESLO1"};
        // Otherwise fill_add_user would write its default menus over the two lines made here.
        in.keep_memo = true;
        fill_add_user(e, in, programs);
    });
    script.then([&](test::EkranDriver& e) {
        EXPECT_EQ(e.dialog().windowTitle(), "Izbira pravic (Menuji)");
        const QString list = list_of(e);
        // One digit for each right offered, 0 for unticked. The memo held just "+1", which is none
        // of the two.
        EXPECT_EQ(e.item_checks(list), "00");
        e.set_item_check(list, 0, true);
        e.f9();
    });
    script.then([&](test::EkranDriver& e) {
        // The first right is ticked now because the memo already has a line "+P": the choice reads
        // its ticks from the field.
        EXPECT_EQ(e.item_checks(list_of(e)), "10");
        e.esc();
    });
    script.then([&](test::EkranDriver& e) { e.esc(); });  // the mail offer
    w.action("actDodajUporabnika")->trigger();
    EXPECT_EQ(script.played(), 4);
    const QStringList menus = stored("SELECT MENUJI FROM UPORABNIK_PRAVICE WHERE NAZIV = 'EVA'");
    ASSERT_FALSE(menus.isEmpty());
    // The rights are written for several programs and companies, and the set folds them into one
    // value. It also shows that the memo's line ends are stored as CR LF.
    EXPECT_EQ(QSet<QString>(menus.begin(), menus.end()), QSet<QString>({"+1\r\n+P"}));
}

TEST(MenuRightsChoice, TheTickedRightsFollowTheTypedLines) {
    struct Case {
        QStringList lines;
        std::vector<bool> ticked;
        QStringList result;
    };
    // In the first case the typed lines stay and "+P" goes to the end. In the second " +p " is
    // still recognised as "+P", without regard to spaces and case, and removed because it is not
    // ticked.
    const Case cases[] = {
        {{"+1", "+2"}, {true, false}, {"+1", "+2", "+P"}},
        {{" +p ", "+1"}, {false, false}, {"+1"}},       // unticked: taken out
        {{"+P", "", "+0"}, {true, true}, {"+P", "+0"}},  // ticked: once, in the list's order
        {{"+1+P"}, {false, false}, {"+1+P"}},            // a longer line is the user's own
    };
    for (const Case& c : cases) EXPECT_EQ(lines_with_menu_rights(c.lines, c.ticked), c.result) << c.lines.join("|").toStdString();
    // " +p" names the first right, but "+0+1" is a longer line and does not count as "+0", so the
    // second stays false.
    EXPECT_EQ(named_menu_rights({"+1", " +p", "+0+1"}), std::vector<bool>({true, false}));
    // The dialog tests above tick item 0 and expect "+P", so this order matters to them too.
    EXPECT_EQ(known_menu_rights().front().token, "+P");
}

TEST_F(AdminWindow, AddUserRefusals) {
    Tvf_skupna_gesla& w = open();
    const QStringList programs{"TQ", "WYRN"};
    // Each case stands for one message. Where an input breaks two rules the message shows which is
    // checked first: " abc" against "abc" also differs from its confirmation, but the spaces are
    // named.
    const struct {
        AddUserInput in;
        const char* message;
    } cases[] = {
        {{"  ", "", "AB", "AB"}, "Vnesi naziv novega uporabnika!"},
        {{"ana", "", "AB", "AB"}, "Uporabnik s tem imenom že obstaja!"},
        {{QString(21, 'X'), "", "AB", "AB"}, "Naziv uporabnika je lahko dolg največ 20 znakov."},
        {{"EVA", "", "", ""}, "Nastavi geslo uporabnika!"},
        {{"EVA", "", " abc", "abc"}, "Geslo ne sme imeti presledkov na začetku ali na koncu!"},
        {{"EVA", "", "abc", "abd"}, "Vnos gesla in potrditev gesla se razlikujeta!"},
        {{"EVA", "", "a", "a"}, "Minimalna dolžina gesla je lahko najmanj dva znaka."},
        {{"EVA", "", "abc", "abc", {}}, "Vnesi pravice (Menuji)!"},
        {{"EVA", "", "abc", "abc", {"+1"}, true, {}, false, ""}, "Nastavi podjetja za nastavitev pravic!"},
        {{"EVA", "", "abc", "abc", {"+1"}, true, {}, false, "9"}, "Nastavi podjetja za nastavitev pravic!"},
        {{"EVA", "", "abc", "abc", {"+1"}, true, {"TQ", "WYRN"}}, "Nastavi programe za nastavitev pravic!"},
        // 1000 + CR LF + 999: one character more than the next load reads.
        {{"EVA", "", "abc", "abc", {QString(1000, 'M'), QString(999, 'N')}},
         "Dovoljeni menuji so predolgi (največ 2000 znakov)!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        test::EkranScript script;
        script.then([&](test::EkranDriver& e) { fill_add_user(e, c.in, programs); });
        // A refusal brings the dialog back with a second step, which leaves it with Esc. Two steps
        // played prove that it came again.
        script.then([](test::EkranDriver& e) { e.esc(); });
        w.action("actDodajUporabnika")->trigger();
        EXPECT_EQ(script.played(), 2);
        EXPECT_EQ(messages(), QStringList({QString::fromUtf8(c.message)}));
    }
    // Still the four users of SetUp in the store, and below also in memory.
    EXPECT_EQ(stored("SELECT COUNT(*) FROM UPORABNIK_PODATKI"), QStringList({"4"}));
    EXPECT_EQ(w.m.MaxUsers(), 4);
}

TEST_F(AdminWindow, AFailingThirdStatementOfAddUserLeavesEverythingAsItWas) {
    d_.db.exec("CREATE EXCEPTION E_TEST 'Zavrnjeno'");
    // The database itself refuses EVA's rights in the middle of the command. What the command
    // wrote before that has to be taken back, and the window must not keep the user either.
    d_.db.exec("CREATE TRIGGER T_FAIL FOR UPORABNIK_PRAVICE BEFORE INSERT AS BEGIN "
               "IF (NEW.NAZIV = 'EVA') THEN EXCEPTION E_TEST; END");
    Tvf_skupna_gesla& w = open();
    const QStringList before = rows();
    test::EkranScript script;
    script.then([&](test::EkranDriver& e) {
        fill_add_user(e, {"EVA", "eva@example.com", "abc", "abc"}, {"TQ", "WYRN"});
    });
    w.action("actDodajUporabnika")->trigger();
    // One step only: after the failure the mail offer must not appear, though EVA has an address.
    EXPECT_EQ(script.played(), 1);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM UPORABNIK_PODATKI WHERE NAZIV = 'EVA'"), QStringList({"0"}));
    EXPECT_EQ(rights_of("EVA"), QStringList());
    EXPECT_EQ(w.m.FindUser("EVA", 0), 0);
    EXPECT_EQ(rows(), before);
    const QStringList shown = messages();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.join("\n").contains("Zavrnjeno"));
    // The database's own text comes first, and the last box tells the user that nothing has
    // changed.
    EXPECT_EQ(shown.last(), QString::fromUtf8("Sprememba ni shranjena: podatki so ostali, kot so bili."));
    EXPECT_TRUE(mails_.empty());
}

TEST_F(AdminWindow, EditUserDataOnlyThenANewPasswordThenAnotherWindowsUser) {
    Tvf_skupna_gesla& w = open();
    ASSERT_TRUE(w.focus_row(fx(2), ux("BOR"), "TQ"));
    // The fields lie differently from the dialog for a new user: 0 is the first name here and not
    // the user's name. The password goes into 6 and 7, and the empty one means that it is not
    // changed.
    const auto edit = [&](const QString& first_name, const QString& win, const QString& password) {
        test::EkranScript script;
        script.then([&](test::EkranDriver& e) {
            const QStringList f = test::dialog_inputs(&e.dialog());
            e.set_text(f[0], first_name);
            e.set_text(f[5], win);
            e.set_text(f[6], password);
            e.set_text(f[7], password);
            e.f9();
        });
        w.action("actPodatkiUporabnika")->trigger();
        EXPECT_EQ(script.played(), 1);
    };
    edit("Borut", "", "");  // data only: no policy, the password stays
    EXPECT_EQ(stored("SELECT IME, GESLO, WIN_USER FROM UPORABNIK_PODATKI WHERE NAZIV = 'BOR'"),
              QStringList({"Borut|h|"}));
    // Nothing was set, so there is no readable password that a later mail could carry.
    EXPECT_TRUE(w.m.Users[static_cast<std::size_t>(ux("BOR"))].SprGeslo.isEmpty());

    edit("Borut", "", "novo12");
    // As for a new user, the password is put into capitals before it is hashed.
    EXPECT_EQ(stored("SELECT GESLO FROM UPORABNIK_PODATKI WHERE NAZIV = 'BOR'"),
              QStringList({password_hash("NOVO12")}));
    EXPECT_EQ(w.m.Users[static_cast<std::size_t>(ux("BOR"))].SprGeslo, "NOVO12");
    // BOR has no address, so no offer was shown either: each edit played just its one step.
    EXPECT_TRUE(mails_.empty());  // no address, no mail

    edit("Borut", "w_bor", "");
    EXPECT_EQ(stored("SELECT WIN_USER FROM UPORABNIK_PODATKI WHERE NAZIV = 'BOR'"), QStringList({"W_BOR"}));
    // The grid's row is looked up by its pair of indexes and must show the new Windows user
    // without a reload.
    ASSERT_TRUE(w.mt()->find_key({fx(2), ux("BOR")}));
    EXPECT_EQ(w.mt()->field("WIN_USER").as_string(), "W_BOR");
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(AdminWindow, TheMailTextOfEachChoice) {
    RecUporabnikFirmeProgrami u;
    u.Naziv = "ANA";
    u.WinUser = "W_ANA";
    u.Ime = "Ana";
    u.Priimek = "Novak";
    u.EMail = "ana@example.com";
    u.SprGeslo = "GESLO1";
    RightRow a, b, c;
    // Company 0 has no name here, so its heading in the mail is the number alone: "Podjetje (0) :
    // QO;".
    a.firma = 0;
    a.ime_programa = "QO";
    b.firma = 2;
    b.ime_programa = "TQ";
    b.firma_naziv = "Druga d.o.o.";
    // The same company with a second program. Rows of one company share a line, "TQ, WYRN;".
    c = b;
    c.ime_programa = "WYRN";
    const QString head = QString::fromUtf8("Pozdravljeni,\r\n\r\nObveščamo vas, da imate uporabniško ime ANA\r\n");
    // This line is in the text as long as the other personal data are not chosen. With them the
    // Windows user moves to the block of data and the line is left out, as the last case shows.
    const QString bound = QString::fromUtf8("vezano na Windows uporabniško ime W_ANA\r\n");
    const QString rule(50, '=');
    // The three choices are, in order, the other data of the user, the password and the rights, as
    // the texts of the cases show.
    const struct {
        UserMailChoice choice;
        QString text;
    } cases[] = {
        {{false, false, false}, head + bound + QString::fromUtf8("za dostopanje do vaših programov.\r\n")},
        {{false, true, false},
         head + bound + QString::fromUtf8("in novo uporabniško geslo GESLO1 za dostopanje\r\ndo vaših programov.\r\n")},
        {{false, false, true},
         head + bound + QString::fromUtf8("in pravice za dostopanje do vaših programov.\r\n") +
             "\r\nPravice za Podjetja in Programe:\r\n" + rule + "\r\nPodjetje (0) : QO;\r\nPodjetje (2) Druga d.o.o.: TQ, WYRN;"},
        {{true, true, true},
         head + QString::fromUtf8("in novo uporabniško geslo GESLO1 in pravice\r\nza dostopanje do vaših programov.\r\n") +
             QString::fromUtf8("\r\nOstali vaši podatki:\r\n") + rule +
             QString::fromUtf8("\r\nIme in priimek: Ana Novak\r\nWindows uporabnik: W_ANA\r\nElektronski naslov: "
                               "ana@example.com\r\n\r\nPravice za Podjetja in Programe:\r\n") +
             rule + "\r\nPodjetje (0) : QO;\r\nPodjetje (2) Druga d.o.o.: TQ, WYRN;"},
    };
    for (const auto& t : cases) EXPECT_EQ(user_mail_text(u, t.choice, {a, b, c}), t.text);
    u.SprGeslo.clear();  // without a password set here the text never holds one
    // The password is chosen but none was set, so the text equals that of the first case.
    EXPECT_EQ(user_mail_text(u, {false, true, false}, {}), head + bound + QString::fromUtf8("za dostopanje do vaših programov.\r\n"));
}

TEST_F(AdminWindow, MailHandOffAndAUserWithoutAddress) {
    Tvf_skupna_gesla& w = open();
    ASSERT_TRUE(w.focus_row(fx(2), ux("BOR"), "TQ"));
    // Without an address the command stops at the message and no dialog opens, so no script is
    // needed.
    w.action("actPosljiEmail")->trigger();
    EXPECT_EQ(messages(), QStringList({"Uporabnik BOR nima nastavljenega E-Naslova!"}));
    ASSERT_TRUE(w.focus_row(fx(1), ux("ANA"), "TQ"));
    test::EkranScript script;
    script.then([](test::EkranDriver& e) {
        const QStringList f = test::dialog_inputs(&e.dialog());
        // ANA got no password in this window, so its box is missing and 6 is the box for the
        // rights.
        ASSERT_EQ(f.size(), 7);  // no password box
        EXPECT_FALSE(e.checked(f[6]));  // nothing changed in this window
        e.set_check(f[5], true);
        e.f9();
    });
    w.action("actPosljiEmail")->trigger();
    ASSERT_EQ(mails_.size(), 1u);
    EXPECT_EQ(mails_[0].recipient, "ana@example.com");
    // The other data were ticked, so the Windows user appears in their block and not in the
    // opening line.
    EXPECT_FALSE(mails_[0].text.contains("vezano na"));
    EXPECT_TRUE(mails_[0].text.contains("Windows uporabnik: W_ANA\r\n"));
    EXPECT_FALSE(mails_[0].text.contains("geslo"));
}

TEST_F(AdminWindow, EditARightThroughTheEntryForm) {
    Tvf_skupna_gesla& w = open();
    // The Windows user is a column of the grid but not a program, so the cell does not say which
    // right to edit.
    ASSERT_TRUE(w.focus_row(fx(1), ux("ANA"), "WIN_USER"));
    w.action("actUrediPravice")->trigger();
    EXPECT_EQ(messages(), QStringList({"Za nastavitev pravic mora biti izbrana celica programa!"}));

    // A cell without a right; the company database does not exist, the form still opens.
    ASSERT_TRUE(w.focus_row(fx(1), ux("ANA"), "TQ"));
    bool shown = false;
    // The form keeps trigger() from returning, so the work is put on a timer that fires once the
    // form runs its own event loop. The flag shows that this happened, as an ASSERT inside only
    // leaves the lambda.
    QTimer::singleShot(0, [&] {
        auto* f = qobject_cast<Tvf_skupna_gesla_vnos*>(QApplication::activeModalWidget());
        ASSERT_TRUE(f);
        shown = true;
        // There is no database for company 1 in the folder. The form must open without it and
        // still let the right be written.
        EXPECT_FALSE(f->OkBaza2);
        EXPECT_TRUE(f->menuji_lines().join("").isEmpty());
        // The spaces around " +8 " are removed on saving, and the two lines are stored with CR LF
        // between them.
        f->set_menuji_lines({"+7", " +8 "});
        f->set_opombe_lines({"*KU;"});
        f->btnPotrdiClick();
    });
    w.action("actUrediPravice")->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(stored("SELECT MENUJI, OPOMBE FROM UPORABNIK_PRAVICE WHERE NAZIV = 'ANA' AND FIRMA = 1 AND "
                     "IME_PROGRAMA = 'TQ'"),
              QStringList({"+7\r\n+8|*KU;"}));
    ASSERT_TRUE(w.mt()->find_key({fx(1), ux("ANA")}));
    // The cell is the short form of the stored menus, with two spaces in place of the line end.
    EXPECT_EQ(w.mt()->field("TQ").as_string(), "+7  +8");
}

TEST_F(AdminWindow, AddRightsReportsTheCellsItLeftAlone) {
    Tvf_skupna_gesla& w = open();
    // A user has rows only under companies where a right exists; one without any rights gets a
    // single row under the first company.
    EXPECT_FALSE(w.focus_row(fx(1), ux("DANI"), "TQ"));  // no row there: DANI sits under company 3
    ASSERT_TRUE(w.focus_row(fx(3), ux("DANI"), "TQ"));
    const auto add = [&](const QString& companies) {
        test::EkranScript script;
        script.then([&](test::EkranDriver& e) {
            const QStringList f = test::dialog_inputs(&e.dialog());
            // The memo has no place in this list of positions that the test relies on, so it is
            // found by name. Of the others 1 is the picker and 3 the box of the first program.
            e.set_text(memo_of(e), "+9");
            auto* picker = qobject_cast<TvMultiSif*>(e.field(f[1]));
            picker->setTip(mstVec);
            picker->Vec()->setText(companies);
            e.set_check(f[3], true);  // TQ only
            e.f9();
        });
        w.action("actDodajPravice")->trigger();
        EXPECT_EQ(script.played(), 1);
    };
    add("1..3");  // DANI holds TQ in 3 with empty menus, read as "+0"
    // Company 3 already has a right for TQ, so it keeps its empty menus, while 1 and 2 get "+9".
    EXPECT_EQ(rights_of("DANI"), QStringList({"1|TQ|+9", "2|TQ|+9", "3|TQ|"}));
    ASSERT_EQ(report_.lines.size(), 1u);
    // The report lists the right left alone as the window reads it, so the empty menus appear as
    // "+0".
    EXPECT_EQ(report_.lines[0], QStringList({"3", "Tretja d.o.o.", "TQ", "+0"}));
    EXPECT_TRUE(report_.ended);
    EXPECT_TRUE(report_.finished);
    EXPECT_TRUE(report_.title.endsWith("DANI"));
    EXPECT_TRUE(rows().contains("001 - Prva d.o.o.|DANI|+9|--"));

    // The flags and lines of the first report would otherwise still be there for the second check.
    report_ = {};
    d_.db.exec("DELETE FROM UPORABNIK_PRAVICE WHERE NAZIV = 'CENE'");
    ASSERT_TRUE(w.focus_row(fx(1), ux("CENE"), "TQ"));
    add("2");  // nothing set before: the report is discarded
    EXPECT_EQ(rights_of("CENE"), QStringList({"2|TQ|+9"}));
    EXPECT_TRUE(report_.lines.empty());
    EXPECT_TRUE(report_.discarded);
    EXPECT_FALSE(report_.ended);

    // Menus the next load would cut are refused on the field; nothing is written.
    messages();
    // The result of the call above is dropped on purpose: it empties the list, so that only the
    // refusal is found below.
    test::EkranScript script;
    script.then([&](test::EkranDriver& e) {
        const QStringList f = test::dialog_inputs(&e.dialog());
        // One character more than the 2000 allowed.
        e.set_text(memo_of(e), QString(2001, 'M'));
        auto* picker = qobject_cast<TvMultiSif*>(e.field(f[1]));
        picker->setTip(mstVec);
        picker->Vec()->setText("1..3");
        e.set_check(f[3], true);
        e.f9();
    });
    script.then([](test::EkranDriver& e) { e.esc(); });
    w.action("actDodajPravice")->trigger();
    EXPECT_EQ(script.played(), 2);
    EXPECT_EQ(messages(), QStringList({QString::fromUtf8("Dovoljeni menuji so predolgi (največ 2000 znakov)!")}));
    EXPECT_EQ(rights_of("CENE"), QStringList({"2|TQ|+9"}));
}

TEST_F(AdminWindow, DeleteAProgramACompanyAndAUser) {
    // A third right for ANA, so that after deleting one in company 1 and one in company 2
    // something is left that must survive.
    right(3, "ANA", "WYRN", "+5");
    Tvf_skupna_gesla& w = open();
    ASSERT_TRUE(w.focus_row(fx(1), ux("ANA"), "WIN_USER"));
    w.action("actBrisiProgram")->trigger();
    EXPECT_EQ(messages(), QStringList({"Za brisanje pravic Programa mora biti izbrana celica programa!"}));

    // The number is above zero while the question is open, which gives the red frame, and must
    // return to 0 afterwards, or the frame would stay.
    const auto confirm = [&](const char* action, const QString& caption) {
        test::EkranScript script;
        script.then([&](test::EkranDriver& e) {
            EXPECT_EQ(e.dialog().windowTitle(), caption);
            EXPECT_EQ(w.BrisanjePravicIdx > 0, true);
            e.f9();
        });
        w.action(action)->trigger();
        EXPECT_EQ(script.played(), 1);
        EXPECT_EQ(w.BrisanjePravicIdx, 0);
    };
    ASSERT_TRUE(w.focus_row(fx(1), ux("ANA"), "WYRN"));
    confirm("actBrisiProgram", "Brisanje pravic Programa");
    EXPECT_EQ(rights_of("ANA"), QStringList({"2|TQ|+3", "3|WYRN|+5"}));
    // Deleting the right of one program leaves the row with empty cells. Deleting a company,
    // further down, takes the row away.
    EXPECT_TRUE(rows().contains("001 - Prva d.o.o.|ANA|--|--"));  // the row stays

    ASSERT_TRUE(w.focus_row(fx(2), ux("ANA"), "TQ"));
    confirm("actBrisiPodjetje", "Brisanje pravic Podjetja");
    EXPECT_EQ(rights_of("ANA"), QStringList({"3|WYRN|+5"}));
    EXPECT_FALSE(rows().join("\n").contains("002 - Druga d.o.o.|ANA"));

    // Written after the window was loaded, so it knows nothing of this right. The deletion has to
    // go by the name in the database and not by the window's own list.
    d_.db.exec("INSERT INTO UPORABNIK_PRAVICE (FIRMA, NAZIV, IME_PROGRAMA, MENUJI) VALUES (0, 'ANA', 'QO', '+1')");
    ASSERT_TRUE(w.focus_row(fx(3), ux("ANA"), "TQ"));
    confirm("actBrisiUporabnika", "Brisanje vseh pravic Uporabnika");
    EXPECT_EQ(rights_of("ANA"), QStringList());
    EXPECT_EQ(stored("SELECT COUNT(*) FROM UPORABNIK_PODATKI WHERE NAZIV = 'ANA'"), QStringList({"0"}));
    EXPECT_FALSE(rows().join("\n").contains("|ANA|"));
    EXPECT_EQ(w.m.FindUser("ANA", 0), 0);
    // The focused row is gone, and the focus has to land on another one that exists.
    EXPECT_TRUE(w.grid()->currentIndex().isValid());
}

TEST_F(AdminWindow, CopyUserRightsForChosenCompaniesLeavesTheOthers) {
    d_.db.exec("INSERT INTO ZAVIZ (SIFRA, NAZIV) VALUES (4, 'Cetrta d.o.o.')");
    right(3, "ANA", "WYRN", "+5");
    right(4, "ANA", "WYRN", "+6");
    // ANA has "+6" in the same company and program. Company 4 is not among those chosen, so this
    // value must stay.
    right(4, "CENE", "WYRN", "+C4");
    right(1, "CENE", "TQ", "+CT");  // a program the source lacks there: stays
    Tvf_skupna_gesla& w = open();
    // The choices are user indexes, where 0 means that nobody is chosen. A refused copy shows the
    // dialog again and needs the second step, so it plays two steps and an accepted one plays one.
    const auto copy = [&](int from, int to, const QString& companies, bool refused = true) {
        test::EkranScript script;
        script.then([&](test::EkranDriver& e) {
            const QStringList f = test::dialog_inputs(&e.dialog());
            auto* picker = qobject_cast<TvMultiSif*>(e.field(f[0]));
            picker->setTip(mstVec);
            picker->Vec()->setText(companies);
            e.set_choice(f[1], from);
            e.set_choice(f[2], to);
            e.f9();
        });
        if (refused) script.then([](test::EkranDriver& e) { e.esc(); });  // shown again after a refusal
        w.action("actKopirajUporabnika")->trigger();
        return script.played();
    };
    EXPECT_EQ(copy(1, 1, ""), 2);
    EXPECT_EQ(messages(), QStringList({"Prvi uporabnik je enak drugemu!"}));
    EXPECT_EQ(copy(0, 1, ""), 2);
    EXPECT_EQ(messages(), QStringList({"Nastavi kopiranje od Uporabnika!"}));
    EXPECT_EQ(copy(1, 0, ""), 2);
    EXPECT_EQ(messages(), QStringList({"Nastavi kopiranje na Uporabnika!"}));
    EXPECT_EQ(copy(1, 3, "9"), 2);
    EXPECT_EQ(messages(), QStringList({QString::fromUtf8("Podjetje pod izbrano šifro ne obstaja!")}));

    EXPECT_EQ(copy(ux("ANA"), ux("CENE"), "1..3", false), 1);
    // WYRN in 1, TQ in 2 and WYRN in 3 come from ANA. CENE's TQ in company 1 stays because ANA has
    // none there: the copy adds and overwrites but does not delete.
    EXPECT_EQ(rights_of("CENE"),
              QStringList({"1|TQ|+CT", "1|WYRN|+1\r\n+2", "2|TQ|+3", "3|WYRN|+5", "4|WYRN|+C4"}));
    EXPECT_TRUE(rows().contains("004 - Cetrta d.o.o.|CENE|--|+C4"));
    EXPECT_TRUE(rows().contains("003 - Tretja d.o.o.|CENE|--|+5"));
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(AdminWindow, AFailingThirdStatementOfCopyUserRightsLeavesEverythingAsItWas) {
    right(3, "ANA", "WYRN", "+5");
    d_.db.exec("CREATE EXCEPTION E_TEST 'Zavrnjeno'");
    // The trigger refuses company 3 only. The rights for 1 and 2 can therefore be written before
    // the failure, and have to be rolled back with it.
    d_.db.exec("CREATE TRIGGER T_FAIL FOR UPORABNIK_PRAVICE BEFORE INSERT AS BEGIN "
               "IF (NEW.NAZIV = 'CENE' AND NEW.FIRMA = 3) THEN EXCEPTION E_TEST; END");
    Tvf_skupna_gesla& w = open();
    const QStringList before = rows();
    // A copy of the users from before, to compare the number of CENE's companies in memory with
    // afterwards.
    const std::vector<RecUporabnikFirmeProgrami> users = w.m.Users;
    test::EkranScript script;
    script.then([&](test::EkranDriver& e) {
        const QStringList f = test::dialog_inputs(&e.dialog());
        e.set_choice(f[1], ux("ANA"));
        e.set_choice(f[2], ux("CENE"));
        e.f9();
    });
    w.action("actKopirajUporabnika")->trigger();
    EXPECT_EQ(rights_of("CENE"), QStringList());
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(w.m.Users[static_cast<std::size_t>(ux("CENE"))].Firme.size(),
              users[static_cast<std::size_t>(ux("CENE"))].Firme.size());
    // The last argument is the program's index, 2 for WYRN, in the list that starts with an empty
    // entry. ANA's right in company 1 must not have reached CENE in memory.
    EXPECT_FALSE(w.m.BeriUserProgramPraviceGeslo(ux("CENE"), fx(1), 2).UporabnikObstaja);
    const QStringList shown = messages();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), QString::fromUtf8("Sprememba ni shranjena: podatki so ostali, kot so bili."));
}

TEST_F(AdminWindow, CopyCompanyRightsSkipsItsSourceAndCopiesEveryUser) {
    Tvf_skupna_gesla& w = open();
    // Here the source is a company number typed as a code, unlike the choices by index when a user
    // is copied; 0 counts as not set.
    const auto copy = [&](int source, const QString& targets, bool refused = true) {
        test::EkranScript script;
        script.then([&](test::EkranDriver& e) {
            const QStringList f = test::dialog_inputs(&e.dialog());
            e.set_code(f[1], source);
            auto* picker = qobject_cast<TvMultiSif*>(e.field(f[2]));
            picker->setTip(mstVec);
            picker->Vec()->setText(targets);
            e.f9();
        });
        if (refused) script.then([](test::EkranDriver& e) { e.esc(); });
        w.action("actKopirajPodjetje")->trigger();
        return script.played();
    };
    EXPECT_EQ(copy(0, "1"), 2);
    EXPECT_EQ(messages(), QStringList({"Nastavi kopiranje iz Podjetja!"}));
    EXPECT_EQ(copy(7, "1"), 2);
    EXPECT_EQ(messages(), QStringList({QString::fromUtf8("Podjetje pod izbrano šifro ne obstaja!")}));
    EXPECT_EQ(copy(2, ""), 2);
    EXPECT_EQ(messages(), QStringList({"Nastavi kopiranje na Podjetje!"}));
    EXPECT_EQ(copy(2, "8,9"), 2);
    EXPECT_EQ(messages(), QStringList({QString::fromUtf8("Podjetje pod (prvo) izbrano šifro ne obstaja!")}));

    EXPECT_EQ(copy(2, "1..3", false), 1);
    // Company 2 lies in "1..3" but is the source and is skipped. ANA gets TQ in 1 and 3 and keeps
    // WYRN in 1, where the source has nothing to put over it.
    EXPECT_EQ(rights_of("ANA"), QStringList({"1|TQ|+3", "1|WYRN|+1\r\n+2", "2|TQ|+3", "3|TQ|+3"}));
    EXPECT_EQ(rights_of("BOR"), QStringList({"1|WYRN|+4", "2|WYRN|+4", "3|WYRN|+4"}));
    EXPECT_TRUE(rows().contains("003 - Tretja d.o.o.|BOR|--|+4"));
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(AdminWindow, CopyProgramRightsPresetsTheCompaniesAndKeepsTheirPrintouts) {
    // These menus are to be overwritten by the copy, while the allowed printouts '7' of the same
    // row are to stay. The two show which fields the copy touches.
    right(3, "ANA", "WYRN", "+OLD");
    d_.db.exec("UPDATE UPORABNIK_PRAVICE SET OPOMBE = '*KU;', SIFRA_SQL_STAVKA = 5, DOVOLJENI_IZPISI = '1' "
               "WHERE NAZIV = 'ANA' AND FIRMA = 1");
    d_.db.exec("UPDATE UPORABNIK_PRAVICE SET DOVOLJENI_IZPISI = '7' WHERE NAZIV = 'ANA' AND FIRMA = 3");
    Tvf_skupna_gesla& w = open();
    // ANA has a row in company 2, but no right for WYRN there, so there is nothing to copy.
    ASSERT_TRUE(w.focus_row(fx(2), ux("ANA"), "WYRN"));
    w.action("actKopirajProgram")->trigger();
    EXPECT_EQ(messages(), QStringList({"Izbrana celica nima nastavljenih pravic programa!"}));
    ASSERT_TRUE(w.focus_row(fx(1), ux("ANA"), "WIN_USER"));
    w.action("actKopirajProgram")->trigger();
    EXPECT_EQ(messages(), QStringList({"Za nastavitev pravic mora biti izbrana celica programa!"}));

    ASSERT_TRUE(w.focus_row(fx(1), ux("ANA"), "WYRN"));
    test::EkranScript script;
    script.then([&](test::EkranDriver& e) {
        const QStringList f = test::dialog_inputs(&e.dialog());
        auto* picker = qobject_cast<TvMultiSif*>(e.field(f[0]));
        EXPECT_EQ(picker->Tip(), mstVec);
        // Filled in beforehand with the companies where ANA already has WYRN. The range set below
        // adds company 2, where the right has to be created.
        EXPECT_EQ(picker->Vec()->text(), "1,3");
        picker->Vec()->setText("1..3");
        e.f9();
    });
    w.action("actKopirajProgram")->trigger();
    EXPECT_EQ(script.played(), 1);
    EXPECT_EQ(stored("SELECT FIRMA, MENUJI, OPOMBE, SIFRA_SQL_STAVKA, DOVOLJENI_IZPISI FROM UPORABNIK_PRAVICE "
                     "WHERE NAZIV = 'ANA' AND IME_PROGRAMA = 'WYRN' ORDER BY FIRMA"),
              QStringList({"1|+1\r\n+2|*KU;|5|1", "2|+1\r\n+2|*KU;|5|", "3|+1\r\n+2|*KU;|5|7"}));
    // The window's memory has to agree with the database on the value that was kept.
    EXPECT_EQ(w.m.BeriUserProgramPraviceGeslo(ux("ANA"), fx(3), 2).DovoljeniIzpisi, "7");
    EXPECT_TRUE(rows().contains("003 - Tretja d.o.o.|ANA|--|+1  +2"));
    EXPECT_EQ(w.GetFocusedCell().company, fx(1));
}

TEST_F(AdminWindow, PrintAndExportGoThroughTheGridPoints) {
    std::vector<GridOutputRequest> printed, exported;
    // Kept to put back at the end: both replacements capture the two local lists by reference.
    const GridOutputs previous = grid_outputs();
    grid_outputs().print = [&](const GridOutputRequest& r) {
        printed.push_back(r);
        return true;
    };
    grid_outputs().export_to_file = [&](const GridOutputRequest& r) {
        exported.push_back(r);
        return true;
    };
    Tvf_skupna_gesla& w = open();
    w.action("actIzpisPreglednice")->trigger();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_TRUE(printed[0].landscape);
    EXPECT_EQ(printed[0].view, w.grid());
    EXPECT_TRUE(printed[0].caption.isEmpty());

    // A folder that is not there: the box names it and the dialog comes again.
    QStringList answers = {folder_.path() + "/missing/pregled.xlsx", QString()};
    QString chosen;
    w.choose_export_file = [&] { return answers.isEmpty() ? chosen : answers.takeFirst(); };
    w.button("btnIzvozXls")->click();
    EXPECT_TRUE(exported.empty());
    // Both answers were taken by one click, so the dialog did come again after the message.
    EXPECT_TRUE(answers.isEmpty());
    EXPECT_EQ(messages(), QStringList({"Mapa \"" + folder_.path() + "/missing\" ne obstaja!"}));
    // The ending in capitals is accepted, and the name is handed on as it was chosen.
    chosen = folder_.path() + "/pregled.XLSX";
    w.button("btnIzvozXls")->click();
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_EQ(exported[0].file_name, chosen);
    EXPECT_TRUE(exported[0].expand_groups);
    EXPECT_TRUE(exported[0].open_file);
    chosen.clear();  // the dialog cancelled
    w.button("btnIzvozXls")->click();
    // Still the one export from before: an empty name exports nothing and shows no message that is
    // checked here.
    EXPECT_EQ(exported.size(), 1u);
    grid_outputs() = previous;
}

TEST_F(AdminWindow, CommandsWaitWhileAButtonHasTheFocus) {
    Tvf_skupna_gesla& w = open();
    // On this column the command normally warns that a program cell is needed. If no message
    // comes, the command did not run at all.
    ASSERT_TRUE(w.focus_row(fx(1), ux("ANA"), "WIN_USER"));
    auto* b = new QPushButton("x", &w);
    b->show();
    b->setFocus();
    // A widget gets the focus only in the active window. Where the platform does not grant it the
    // test is skipped, since it could not prove anything.
    QApplication::setActiveWindow(&w);
    if (QApplication::focusWidget() != b) GTEST_SKIP() << "no focus offscreen";
    w.action("actUrediPravice")->trigger();  // would warn about the column
    EXPECT_TRUE(messages().isEmpty());
}

TEST(AdminConnections, TheRegisterAndACompanyDatabaseOpenByTheirNames) {
    test::TempDatabase db(3, "FIXTURE", "firme.fdb");
    // The company state is shared by the whole process, so it is cleared before this test sets its
    // folder and again at the end.
    reset_company_state();
    current_company().exe_dir = db.folder();
    std::unique_ptr<db::Connection> c = OpenRegisterConnection();
    EXPECT_EQ(c->name(), "BAZA_FIRME_X2");
    EXPECT_TRUE(c->connected());
    // Takes the pointer by reference and empties it, so a closed connection cannot be used by
    // mistake.
    CloseConnection(c);
    EXPECT_FALSE(c);
    std::unique_ptr<db::Connection> company;
    // False although the connection object is made: it keeps its name, with the company number
    // padded to three digits, 7 as "007".
    EXPECT_FALSE(OpenCompanyDatabase(company, 7));  // no such database
    ASSERT_TRUE(company);
    EXPECT_EQ(company->name(), "BAZA2_007");
    CloseConnection(company);
    reset_company_state();
}

TEST(AdminCells, MenusOfACell) {
    const struct {
        const char* menus;
        const char* cell;
    } cases[] = {{"", "--"}, {"  ", "--"}, {"+1\r\n+2", "+1  +2"}, {"+0", "+0"},
                 {"+123456789012345678901234567890XYZ", "+12345678901234567890123456789"}};
    // Menus of nothing but spaces count as none and give "--", while "+0" is a value of its own.
    // The long one is cut to 30 characters, the plus sign and 29 digits.
    for (const auto& c : cases) EXPECT_EQ(rights_cell_text(c.menus), c.cell) << c.menus;
}

}  // namespace
}  // namespace zeter
