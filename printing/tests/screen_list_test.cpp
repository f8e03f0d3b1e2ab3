// The screen list: rows from a dataset, the totals row, the record count, buttons bound
// to keys with the caller's click procedure, and its typed grid's layout handler.
#include "core/memdata/mem_dataset.h"
#include "forms/controls/vctrl_grid.h"
#include "forms/interfaces/grid_handlers.h"
#include "printing/screenlist/form_izpis_ekran.h"
#include "printing/tests/output_fixture.h"
#include "testsupport/qt_printers.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <stdexcept>

namespace zeter {
namespace {

// The log is global because a Qt message handler is a plain function and cannot carry a captured
// variable. A test clears it before it installs the handler.
QStringList g_log;
void capture(QtMsgType, const QMessageLogContext&, const QString& text) { g_log << text; }

// The fixture gives each test three records of 1.5, which is where the totals of 4,50 come from. A
// failed ASSERT in SetUp keeps the test body from running on half-filled data.
class ScreenList : public ::testing::Test {
protected:
    void SetUp() override {
        data.add_field("NAZIV", db::FieldType::VarChar, 20);
        data.add_field("ZNESEK", db::FieldType::Numeric, 15, 2);
        ASSERT_TRUE(data.open());
        for (const char* name : {"Prvi", "Drugi", "Tretji"}) {
            ASSERT_TRUE(data.append());
            data.set_value("NAZIV", QString::fromLatin1(name));
            data.set_value("ZNESEK", 1.5);
            ASSERT_TRUE(data.post());
        }
    }
    // The list over the data, amount column first or second.
    void fill(Tform_izpis_ekran& f, bool amount_first = false) {
        // Columns appear in the order of these calls, so the flag alone decides whether the amount
        // is column 0 or 1.
        if (amount_first) f.dodaj_field(10, u'R', "Znesek", "ZNESEK");
        f.dodaj_field(20, u'C', "Naziv", "NAZIV");
        if (!amount_first) f.dodaj_field(10, u'R', "Znesek", "ZNESEK");
        f.pripravi(&data, "Seznam");
        // Each call prints the dataset's current record. Starting from first() lets a test fill
        // several lists from the same data, and zakljuci comes last because the totals need the
        // rows before it.
        for (data.first(); !data.eof(); data.next()) f.izpisi_vrstico();
        f.zakljuci();
    }
    // A cell without an item reads as an empty text, so an expected "" covers both a missing and a
    // blank cell.
    static QString cell(const Tform_izpis_ekran& f, int row, int col) {
        const QTableWidgetItem* item = f.buf->item(row, col);
        return item ? item->text().trimmed() : QString();
    }

    test::TempSettings settings;
    test::RecordingUiGuard ui;
    memdata::MemDataset data{"PODATKI"};
};

TEST_F(ScreenList, TotalsRowInRedAndBold) {
    Tform_izpis_ekran f;
    fill(f);
    EXPECT_EQ(f.windowTitle(), "Seznam");
    // Five rows: the headings in row 0, three records, and the totals in row 4.
    ASSERT_EQ(f.buf->rowCount(), 5);
    EXPECT_EQ(cell(f, 0, 0), "Naziv");
    EXPECT_EQ(cell(f, 1, 0), "Prvi");
    EXPECT_EQ(cell(f, 3, 1), "1,50");
    EXPECT_EQ(cell(f, 4, 0), "SKUPAJ");
    EXPECT_EQ(cell(f, 4, 1), "4,50");
    EXPECT_EQ(f.stanje->text(), "Vseh zapisov 3");
    QFont font;
    QColor background;
    // This handler takes the column first and then the row, the reverse of cell() and of
    // setCurrentCell(). It changes the font and colour passed to it, so the checks of ordinary
    // rows start from a fresh font instead of the one already made bold.
    f.buf->OnGetCellParams(1, 4, font, background);
    EXPECT_EQ(background, QColor(255, 0, 0));
    EXPECT_TRUE(font.bold());
    QFont plain;
    f.buf->setCurrentCell(2, 1);
    f.buf->OnGetCellParams(0, 2, plain, background);
    EXPECT_EQ(background, QColor(192, 192, 192));  // the current row
    f.buf->OnGetCellParams(1, 2, plain, background);
    EXPECT_EQ(background, QColor(0, 0, 255));  // its current cell
    f.buf->OnGetCellParams(1, 1, plain, background);
    EXPECT_EQ(background, QColor(Qt::white));
    EXPECT_FALSE(plain.bold());

    f.show();
    f.resize(500, 260);
    QApplication::processEvents();
    // The picture goes to the screenshot folder if one is set, else to the test folder, else to
    // the system's temporary folder.
    const QString shots = qEnvironmentVariable("ZETER_SCREENSHOT_DIR", qEnvironmentVariable("ZETER_TEST_TMP", QDir::tempPath()));
    EXPECT_TRUE(f.grab().save(shots + "/screen_list.png"));
}

TEST_F(ScreenList, CountsAndTotalsByCase) {
    struct Case {
        const char* what;
        bool totals;
        bool amount_first;
        double preset;  // nastavi_sestevek on the amount column, or 0
        QString label;
        QString first_cell;  // of the last row
        QString amount;
    };
    // Without totals the last row is a blank spare one, and the status text changes from "zapisov"
    // to "vrstic". With the amount in column 0 the sum takes the place where SKUPAJ would stand.
    // The preset case adds the three records to 10, giving 14,50.
    const Case cases[] = {
        {"without totals: the records, not the spare row", false, false, 0, "Vseh vrstic 3", "", ""},
        {"an amount first: no label in the totals row", true, true, 0, "Vseh zapisov 3", "4,50", "4,50"},
        {"a preset total adds up from there", true, false, 10, "Vseh zapisov 3", "SKUPAJ", "14,50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tform_izpis_ekran f;
        f.koncni_sestevek = c.totals;
        if (c.preset != 0) {
            f.dodaj_field(20, u'C', "Naziv", "NAZIV");
            f.dodaj_field(10, u'R', "Znesek", "ZNESEK");
            // Columns count from 1 here, so 2 is the amount. The preset goes in after the fields
            // exist and before pripravi, which is why this branch repeats the steps of fill()
            // instead of calling it.
            f.nastavi_sestevek(2, c.preset);
            f.pripravi(&data, "Seznam");
            for (data.first(); !data.eof(); data.next()) f.izpisi_vrstico();
            f.zakljuci();
        } else {
            fill(f, c.amount_first);
        }
        EXPECT_EQ(f.stanje->text(), c.label);
        const int last = f.buf->rowCount() - 1;
        EXPECT_EQ(cell(f, last, 0), c.first_cell);
        // With the amount first, this and the check before it read the same cell, column 0.
        EXPECT_EQ(cell(f, last, c.amount_first ? 0 : 1), c.amount);
        QFont font;
        QColor background;
        f.buf->OnGetCellParams(0, last, font, background);
        EXPECT_EQ(font.bold(), c.totals);
    }
}

// A list shown without a modal loop frees itself when it closes, as the program's are.
struct ShownList {
    // The pointer turns null when the form deletes itself, so the destructor's delete then does
    // nothing. If a test leaves early, the same delete frees the form that is still there.
    QPointer<Tform_izpis_ekran> form{new Tform_izpis_ekran};
    ~ShownList() { delete form.data(); }
    Tform_izpis_ekran& operator*() const { return *form; }
};

TEST_F(ScreenList, ButtonsAndKeysReachTheClickProcedure) {
    ShownList shown;
    Tform_izpis_ekran& f = *shown;
    fill(f);
    // A positive number is a function key, -2 the double click and -3 Enter. The buttons are
    // stored from index 1 in the order they were added.
    f.dodaj_gumb("Izberi", 3);
    f.dodaj_gumb("Odpri", -2);
    f.dodaj_gumb("Potrdi", -3);
    EXPECT_EQ(f.gumb[1].b->text(), "F3  Izberi");
    EXPECT_EQ(f.gumb[2].b->text(), "DVOJNI-KLIK  Odpri");
    EXPECT_EQ(f.gumb[3].b->text(), "ENTER  Potrdi");
    EXPECT_EQ(f.gumb[1].b->x(), 120);
    // QRect::right() is the last pixel inside the button, so the 1 leads to its edge and the 80 is
    // the gap between two buttons.
    EXPECT_EQ(f.gumb[2].b->x(), f.gumb[1].b->geometry().right() + 1 + 80);
    QStringList clicks;
    // The double click arrives with an empty key. The key is noted before the throw, so F7 still
    // appears in the list of clicks although its procedure fails. No button is bound to F7; the
    // key reaches the procedure all the same.
    f.OnClick = [&](TVCtrlGrid* grid, const QString& key, int) {
        EXPECT_EQ(grid, f.buf);
        clicks << (key.isEmpty() ? "dvojni" : key);
        if (key == "F7") throw std::runtime_error("ni podatkov");
    };
    f.show();
    QApplication::processEvents();
    f.gumb[1].b->click();
    EXPECT_EQ(f.gumb_klik, 1);
    test::press_at_focus(&f, Qt::Key_F3);
    f.gumb[2].b->click();
    emit f.buf->cellDoubleClicked(1, 0);

    // A failing procedure is logged and the list stays.
    g_log.clear();
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    test::press_at_focus(&f, Qt::Key_F7);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_log.join('|').contains("ni podatkov")) << g_log.join('|').toStdString();
    EXPECT_TRUE(f.isVisible());
    // F3 came once from its button and once from the key, the double click once from its button
    // and once from the grid's signal.
    EXPECT_EQ(clicks, QStringList({"F3", "F3", "dvojni", "dvojni", "F7"}));

    test::press_at_focus(&f, Qt::Key_End);
    // End goes down to the totals row, but Home stops at the first record, as row 0 holds the
    // headings.
    EXPECT_EQ(f.buf->currentRow(), 4);
    test::press_at_focus(&f, Qt::Key_Home);
    EXPECT_EQ(f.buf->currentRow(), 1);
    // Enter clicks the closing Enter button.
    test::press_at_focus(&f, Qt::Key_Return);
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f.Upostevaj);
    EXPECT_EQ(f.gumb_klik, 3);
    QApplication::processEvents();
    // Running processEvents() does not carry out a deleteLater(), so the deferred deletion is sent
    // explicitly before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.form.isNull());
}

TEST_F(ScreenList, EnterAndEscape) {
    {
        ShownList shown;
        Tform_izpis_ekran& f = *shown;
        fill(f);
        QStringList clicks;
        f.OnClick = [&](TVCtrlGrid*, const QString& key, int) { clicks << key; };
        // This list has no Enter button; with ZapriFormo set, Enter still calls the procedure,
        // then closes the list as accepted.
        f.ZapriFormo = true;
        f.show();
        QApplication::processEvents();
        test::press_at_focus(&f, Qt::Key_Return);
        EXPECT_EQ(clicks, QStringList({"ENTER"}));
        EXPECT_FALSE(f.isVisible());
        EXPECT_TRUE(f.Upostevaj);
    }
    ShownList shown;
    Tform_izpis_ekran& f = *shown;
    fill(f);
    f.show();
    QApplication::processEvents();
    test::press_at_focus(&f, Qt::Key_Escape);
    EXPECT_FALSE(f.isVisible());
    // Escape closes the list too, but leaves Upostevaj false, which is how a caller tells the two
    // ways out apart.
    EXPECT_FALSE(f.Upostevaj);
}

TEST_F(ScreenList, TheTypedGridGetsItsLayoutHandler) {
    struct Seen {
        GridKind kind;
        QAbstractItemView* grid;
        int started = 0;
    };
    std::vector<Seen> seen;
    // The handler counts into the Seen record rather than into itself, so the test can read the
    // count without reaching the handler.
    struct Handler : GridSettingsHandler {
        int* started;
        explicit Handler(int* s) : started(s) {}
        void ApplyStartLayout() override { ++*started; }
        void ShowGridMenu(bool) override {}
    };
    // The handlers keep pointers into this vector. Without room reserved, a later push_back could
    // move the elements and leave those pointers dangling.
    seen.reserve(4);
    const GridHandlerFactory previous =
        set_grid_handler_factory([&](GridKind kind, QAbstractItemView* grid, QWidget*, bool) {
            seen.push_back({kind, grid});
            return std::make_unique<Handler>(&seen.back().started);
        });
    {
        ShownList shown;
        Tform_izpis_ekran& f = *shown;
        fill(f);
        f.show();
        QApplication::processEvents();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].kind, GridKind::Ctrl);
        EXPECT_EQ(seen[0].grid, f.buf);
        EXPECT_EQ(seen[0].started, 1);
        f.close();
    }
    // The factory refers to the local vector, so the previous one must be back before the test
    // returns.
    set_grid_handler_factory(previous);
}

}  // namespace
}  // namespace zeter
