// The version window offscreen: its list from the service, the tabs and keys, marking,
// duplicates, the "Ni na voljo" dates and red rows, and a picture with ten programs.
#include "versions/form_verzije_win.h"
#include "versions/tests/version_fixtures.h"

#include "admin/program_globals.h"
#include "forms/binding/dataset_table_model.h"
#include "testsupport/recording_ui.h"

#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QStyledItemDelegate>
#include <QTest>

#include <gtest/gtest.h>

namespace zeter::versions {
namespace {

// Each test gets a logged-in, visible window whose programs come from a local fake service. The
// server list, the program arguments and the current directory are process-wide, so SetUp replaces
// them and TearDown puts them back for the next test.
class VersionWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_kso_servers();
        set_kso_ca_file(service.ca_file());
        saved_arguments = program_globals().arguments;
        program_globals().arguments = {"x", "URLSERVER=" + service.base()};
        previous = QDir::currentPath();
        // The empty temporary folder becomes the installation folder, so no listed program counts
        // as installed during a run.
        QDir::setCurrent(install.path());
        service.set_answer("checkUser", test::check_user_answer(5));
        QStringList programs;
        // The zero-padded titles make title order equal number order, so Program i stands in row i
        // - 1. Unpadded, "Program 10" would sort before "Program 2" and the row numbers in the
        // tests would point elsewhere. Only 3, 6 and 9 carry a beta link.
        for (int i = 1; i <= 10; ++i)
            programs << test::program_xml(QString::number(i), QStringLiteral("Program %1").arg(i, 2, 10, QChar('0')),
                                          QStringLiteral("prog%1.zip").arg(i), service.url("/files/x.zip"), 1000 * i,
                                          i % 3 == 0 ? service.url("/files/b.zip") : QString());
        // The same program twice, and a program without a normal date but with a beta.
        programs << test::program_xml("1b", "Program 01", "prog1.zip", service.url("/files/x.zip"), 1000);
        programs << "<ax:ID>11</ax:ID><ax:Description>Samo beta</ax:Description><ax:Name_File>beta.zip</ax:Name_File>"
                    "<ax:VerzijaDate>1899-12-30T00:00:00</ax:VerzijaDate><ax:BetaDate>2026-12-10T00:00:00</ax:BetaDate>"
                    "<ax:DownloadLinkBeta>" + service.url("/files/b.zip") + "</ax:DownloadLinkBeta>";
        service.set_answer("getVersions", test::get_versions_answer(1, programs));
        window = std::make_unique<Tform_verzije_win>();
        window->collect_connections = [](memdata::MemDataset&) {};
        window->uporabnik = "IGJYQ257";
        window->geslo = "x";
        // The service answers, user and password must be set before this call, which checks the
        // access, loads the list and reports the outcome in OKOdpriFormo.
        window->preglej_dostop();
        ASSERT_TRUE(window->OKOdpriFormo);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        // The window goes first, while the service, the arguments and the temporary current
        // directory it was opened with still exist.
        window.reset();
        QDir::setCurrent(previous);
        program_globals().arguments = saved_arguments;
        set_kso_ca_file({});
        reset_kso_servers();
    }
    // The Izbrano values in dataset order: "0" unmarked, "N" marked on the normal tab, "B" marked
    // on the beta tab.
    QStringList marks() {
        QStringList out;
        const int col = window->CDS_Programi.field_index("Izbrano");
        for (const db::Row& r : window->CDS_Programi.rows()) out << r[col].toString();
        return out;
    }
    // Gives the text a grid paints, not the model's value: the delegate may replace it while
    // filling the style option, as it does for "Ni na voljo". Without a styled delegate the
    // model's display text is returned.
    QString cell(QTableView* grid, int row, int column) {
        QStyleOptionViewItem option;
        option.initFrom(grid);
        const QModelIndex index = window->DS_Programi->index(row, column);
        QStyledItemDelegate* d = qobject_cast<QStyledItemDelegate*>(grid->itemDelegateForIndex(index));
        if (!d) return index.data().toString();
        // The protected virtual, called through a member pointer named in a class of our own:
        // the delegate's own override runs, and nothing is cast to a type it is not.
        struct Open : QStyledItemDelegate {
            static auto init() { return &Open::initStyleOption; }
        };
        (d->*Open::init())(&option, index);
        return option.text;
    }

    zeter::test::TempSettings settings;
    zeter::test::RecordingUiGuard ui;
    test::FakeVersionService service;
    test::NoticeCatcher notices;
    QTemporaryDir install;
    QString previous;
    QStringList saved_arguments;
    std::unique_ptr<Tform_verzije_win> window;
};

TEST_F(VersionWindowTest, ListTabsKeysAndPicture) {
    Tform_verzije_win& w = *window;
    EXPECT_EQ(w.windowTitle(), "Menjava verzije");
    EXPECT_EQ(w.size(), QSize(729, 422));
    EXPECT_TRUE(w.cxCBOznaciInstalirane->isVisible()) << "the default service user";
    // Twelve programs are sent: ten numbered ones, "Program 01" again under the ID 1b, and "Samo
    // beta". Eleven remain although the repeated one has a different ID.
    ASSERT_EQ(w.CDS_Programi.record_count(), 11) << "the duplicate arrives once";
    EXPECT_EQ(w.cxPageVerzije->tabText(0), "&1. NAVADNE verzije");
    EXPECT_EQ(w.cxPageVerzije->tabText(1), "&2. BETA verzije");
    // Sorted by title; the beta-only program has no normal date.
    EXPECT_EQ(w.DS_Programi->index(0, Tform_verzije_win::ColNaziv).data().toString(), "Program 01");
    EXPECT_EQ(w.DS_Programi->index(10, Tform_verzije_win::ColNaziv).data().toString(), "Samo beta");
    EXPECT_EQ(cell(w.GridVerzije, 10, Tform_verzije_win::ColDatum), "Ni na voljo");
    EXPECT_EQ(cell(w.GridVerzije, 0, Tform_verzije_win::ColDatum), "01.12.2026");
    EXPECT_EQ(cell(w.GridVerzijeBeta, 0, Tform_verzije_win::ColDatumBeta), "Ni na voljo");
    // Row 10 is the beta-only program, red because it has no normal date. Program 01 lacks only a
    // beta date and keeps the default background on this tab.
    EXPECT_EQ(w.DS_Programi->index(10, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::red));
    EXPECT_FALSE(w.DS_Programi->index(0, 0).data(Qt::BackgroundRole).isValid());
    EXPECT_TRUE(w.GridVerzije->isColumnHidden(Tform_verzije_win::ColDatumBeta));
    EXPECT_TRUE(w.GridVerzijeBeta->isColumnHidden(Tform_verzije_win::ColNamesti));

    QTemporaryDir own;  // the picture's folder unless ZETER_TEST_OUTPUT names one
    const QString picture = QDir(qEnvironmentVariable("ZETER_TEST_OUTPUT", own.path())).filePath("verzije_win.png");
    EXPECT_TRUE(w.grab().save(picture)) << picture.toStdString();

    // Space toggles the current row, Ctrl+A marks all and clears all.
    w.GridVerzije->setFocus();
    // Space acts on the current row, so the test has to set one before sending the key. The marks
    // are read from the dataset, which shows that the key reached the data and not just the view.
    w.GridVerzije->setCurrentIndex(w.DS_Programi->index(1, 0));
    QTest::keyClick(w.GridVerzije, Qt::Key_Space);
    EXPECT_EQ(marks().at(1), "N");
    QTest::keyClick(w.GridVerzije, Qt::Key_Space);
    EXPECT_EQ(marks().at(1), "0");
    QTest::keyClick(w.GridVerzije, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(marks(), QStringList(11, "N"));
    EXPECT_EQ(w.btnOznaciVse->text(), "CTRL+A Odstrani vse");
    // A tab change clears every mark.
    w.cxPageVerzije->setCurrentIndex(1);
    EXPECT_EQ(marks(), QStringList(11, "0"));
    EXPECT_EQ(w.btnOznaciVse->text(), "CTRL+A Izberi vse");
    // Row 2 is Program 03, which has a beta version, and on this tab the same key writes "B" where
    // the first tab writes "N".
    w.GridVerzijeBeta->setCurrentIndex(w.DS_Programi->index(2, 0));
    QTest::keyClick(w.GridVerzijeBeta, Qt::Key_Space);
    EXPECT_EQ(marks().at(2), "B");
    // A tick in the check column posts at once.
    const QModelIndex check = w.DS_Programi->index(3, Tform_verzije_win::ColNamestiBeta);
    EXPECT_TRUE(w.DS_Programi->setData(check, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(marks().at(3), "B");
    EXPECT_EQ(w.CDS_Programi.state(), db::EditState::Browse);
}

TEST_F(VersionWindowTest, F9WithNothingMarkedRunsOnceAndCloses) {
    Tform_verzije_win& w = *window;
    w.GridVerzije->setFocus();
    QTest::keyClick(w.GridVerzije, Qt::Key_F9);
    // Taking the whole list of messages also proves that the warning came exactly once.
    EXPECT_EQ(ui->take_message_texts(), QStringList{"Označi vsaj en program za zamenjavo!"});
    EXPECT_FALSE(w.isVisible());
}

TEST_F(VersionWindowTest, MarkedBetaWithoutBetaDateIsUnmarkedAndNotInstalled) {
    Tform_verzije_win& w = *window;
    // Replaces the empty connection list of SetUp with one connection, whose process is none of
    // the listed programs.
    w.collect_connections = [](memdata::MemDataset& list) {
        list.add_field("Process", db::FieldType::VarChar, 80);
        list.open();
        list.append_record({"C:\\OTHER.EXE"});
    };
    w.cxPageVerzije->setCurrentIndex(1);
    QTest::keyClick(w.GridVerzijeBeta, Qt::Key_A, Qt::ControlModifier);
    w.btnDownloadClick();
    // Every row without a beta date is unmarked; the rest are not installed here.
    const QStringList m = marks();
    // Ctrl+A marked all eleven rows. Programs 03, 06 and 09 and "Samo beta" have a beta version,
    // so 3 + 1 = 4 marks survive.
    EXPECT_EQ(m.count("B"), 4) << m.join(",").toStdString();
    EXPECT_TRUE(w.last_failures.contains("NI POSODOBLJENA, ker ni nameščena na vašem računalniku! Pot: "));
    EXPECT_TRUE(w.isVisible()) << "failures keep the window open";
}

TEST_F(VersionWindowTest, UnattendedMarkIgnoresCase) {
    Tform_verzije_win& w = *window;
    w.OznaciProgramZaAvtoZamenjavo("PROG7.ZIP");
    // The list shrinks to the single match, prog7.zip, which is already marked. An unknown name
    // gives a message and brings back all eleven rows.
    EXPECT_EQ(w.CDS_Programi.record_count(), 1);
    EXPECT_EQ(marks(), QStringList{"N"});
    w.OznaciProgramZaAvtoZamenjavo("NONE.ZIP");
    EXPECT_EQ(ui->take_message_texts(), QStringList{"Program na strežniku ne obstaja!"});
    EXPECT_EQ(w.CDS_Programi.record_count(), 11);
}

}  // namespace
}  // namespace zeter::versions
