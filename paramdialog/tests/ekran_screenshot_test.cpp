// A picture of a full dialog (twenty rows on two pages, an output choice with copies)
// for a look at its order: every control inside the dialog, captions in one column.
#include "core/settings/settings.h"
#include "core/text/date_text.h"
#include "paramdialog/ekran/form_ekran.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Builds a two-page dialog with rows of many kinds, saves a picture of both pages and checks that
// the rows' controls end within the dialog's width. Rows go to the page opened last, so the order
// of the add calls is the order the pictures show. The dialog is shown without a modal loop, which
// is why events are processed by hand after it is shown and after a change of page.
TEST(EkranScreenshot, TwentyRowsOnTwoPages) {
    test::TempSettings settings;
    test::RecordingUiGuard ui;
    // Both printers are in the settings before add_izhod builds the output row.
    write_setting("TISKALNIK1", "NAZIV", "Laserski tiskalnik");
    write_setting("TISKALNIK1", "VRATA", 1);
    write_setting("TISKALNIK2", "NAZIV", "Matrični tiskalnik");
    write_setting("TISKALNIK2", "VRATA", 2);

    // Declared before the dialog that is bound to them, so they are destroyed after it.
    DateValue d1 = 0, d2 = 0, d3 = 0;
    CurrencyValue z = 0;
    double r = 0;
    int i1 = 0, i2 = 0, i3 = 0, radio = 0, combo = 0, izhod = -1, s1 = 0, s2 = 0;
    QString t1, t2, t3, t4;
    bool c1 = false, c2 = false, c3 = false;
    paramdialog::TForm_ekran d(nullptr, "Izpis prometa po kontih");
    d.dodaj_stran("Osnovno");
    d.add_datetime("Datum izpisa", d1, encode_date(QDate(2026, 12, 16)));
    d.add_datetime2("Obdobje od", d2, d3, encode_date(QDate(2026, 1, 1)), encode_date(QDate(2026, 12, 31)), false,
                    true, {}, false, 0, "do");
    d.add_sifrant_od_do_i("Konto", "konti", s1, s2, 1000, 9999, false, true, false, {}, false, true);
    d.add_integer("Leto", i1, 2026);
    d.add_currency("Minimalni znesek", z, 0);
    d.add_real("Tečaj", r, 1.0, 4);
    d.add_edit("Naziv", t1, "Promet", 30);
    d.dodaj_text("-");
    d.add_checkbox("Samo knjižene postavke", c1, true);
    d.add_checkbox("Izpišem tudi konte brez prometa", c2, false);
    d.add_radiogroup("Razvrstitev", {"Po kontu", "Po nazivu konta", "Po znesku"}, radio, 0);
    d.add_izhod("Izhod", izhod, {}, {}, -1, true);
    d.dodaj_stran("Dodatno");
    d.add_combobox("Valuta", {"EUR", "USD", "CHF"}, combo, 0, false, false, true, {}, false, false, false, 0, true);
    d.add_integer2("Stroškovna mesta", i2, i3, 1, 99);
    d.add_edit2("Oznaka", t2, t3, "A", "Z", 5);
    d.add_checkbox("Ločeno po stroškovnih mestih", c3, false);
    d.add_password("Geslo za PDF", t4, "");
    d.dodaj_text("Opomba: izpis upošteva le potrjene temeljnice.");
    d.show();
    QApplication::processEvents();

    // The first variable that is set wins, the system's temporary folder comes last. The folder
    // must exist, since saving a pixmap creates none.
    const QString base = qEnvironmentVariable("ZETER_SCREENSHOT_DIR", qEnvironmentVariable("ZETER_TEST_TMP", QDir::tempPath()));
    for (int page = 0; page < 2; ++page) {
        // Events pending from the page change are handled before the grab, so the picture shows
        // the settled page.
        d.pc->setCurrentIndex(page);
        QApplication::processEvents();
        const QString path = base + QStringLiteral("/ekran_page%1.png").arg(page + 1);
        EXPECT_TRUE(d.grab().save(path)) << path.toStdString();
    }
    // Sixteen field calls give 17 entries: the output choice with copies takes two, and dodaj_text
    // adds none here.
    EXPECT_EQ(d.model().max_buf, 17);  // and three text rows
    // Every row's controls inside the dialog's width.
    for (int i = 1; i <= d.model().max_buf; ++i) {
        // Entries count from 1, and a row need not have both controls.
        const TEkranEntry& e = d.model().buf[i];
        for (QWidget* w : {e.obj1, e.obj2}) {
            if (!w) continue;
            EXPECT_LE(w->geometry().right(), d.width()) << w->objectName().toStdString();
        }
    }
    d.done(0);
}

}  // namespace
}  // namespace zeter
