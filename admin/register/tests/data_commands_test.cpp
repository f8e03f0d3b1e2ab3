// The register's data commands reached through the main form's keys on a demo data
// folder: deleting a company with its data (F7) and from the list only (Alt+F7), the
// file sizes (Alt+D) and the connections (Alt+V, Alt+S).
#include "register_fixture.h"

#include "admin/listing/list_window.h"
#include "admin/main_form.h"
#include "core/memdata/mem_dataset.h"
#include "forms/binding/dataset_table_model.h"
#include "paramdialog/testing/ekran_script.h"

#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QTableView>
#include <QTimer>

namespace zeter {
namespace {

using test::press_in;

class DataCommandsTest : public test::RegisterFixture {
protected:
    static QStringList listed(Tform_zeti_v2& form) {
        QStringList out;
        memdata::MemDataset& t = form.mtFirme();
        for (t.first(); !t.eof(); t.next()) out << t.field("SIFRA").value().toString();
        return out;
    }
    ListWindow* shown_list(Tform_zeti_v2& form) {
        const auto windows = form.findChildren<ListWindow*>();
        return windows.isEmpty() ? nullptr : windows.last();
    }
};

TEST_F(DataCommandsTest, F7DeletesTheSelectedCompanyWithItsDataAndAltF7OnlyFromTheList) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    show_active(form);
    ASSERT_EQ(listed(form), QStringList({"1", "2"}));
    ASSERT_TRUE(QFileInfo(folder() + "2").isDir());

    // Cancelled in the confirmation dialog: nothing changes.
    {
        test::EkranScript script;
        script.then([](test::EkranDriver& d) { d.esc(); });
        ASSERT_TRUE(form.go_to_company(2));
        press_in(form, Qt::Key_F7);
        EXPECT_EQ(script.played(), 1);
        EXPECT_EQ(listed(form), QStringList({"1", "2"}));
        EXPECT_EQ(query_value("select count(*) from ZAVIZ where SIFRA=2").toInt(), 1);
    }
    {
        test::EkranScript script;
        script.then([](test::EkranDriver& d) { d.f9(); });
        ui_->answer_next(true);
        ASSERT_TRUE(form.go_to_company(2));
        press_in(form, Qt::Key_F7);
        EXPECT_EQ(script.played(), 1);
    }
    EXPECT_EQ(listed(form), QStringList({"1"}));
    EXPECT_EQ(form.model()->rowCount(), 1);
    EXPECT_FALSE(form.modified());
    EXPECT_EQ(query_value("select count(*) from ZAVIZ where SIFRA=2").toInt(), 0);
    EXPECT_FALSE(QFileInfo::exists(folder() + "2"));
    EXPECT_TRUE(QFileInfo(folder() + "arhivf7/2/merko.fdb").isFile());

    // Alt+F7 on company 1: its row goes, its folder stays; a No keeps it.
    ui_->answer_next(false);
    press_in(form, Qt::Key_F7, Qt::AltModifier);
    EXPECT_EQ(listed(form), QStringList({"1"}));
    ui_->answer_next(true);
    press_in(form, Qt::Key_F7, Qt::AltModifier);
    EXPECT_TRUE(ui_->last_message().text.contains("(brez brisanja podatkov)")) << ui_->last_message().text.toStdString();
    EXPECT_TRUE(listed(form).isEmpty());
    EXPECT_EQ(query_value("select count(*) from ZAVIZ").toInt(), 0);
    EXPECT_TRUE(QFileInfo(folder() + "1/merko.fdb").isFile());
}

TEST_F(DataCommandsTest, FileSizesAndConnectionsOpenTheirLists) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    show_active(form);

    press_in(form, Qt::Key_D, Qt::AltModifier);
    ListWindow* sizes = shown_list(form);
    ASSERT_NE(sizes, nullptr);
    EXPECT_EQ(sizes->row_count(), 2);
    sizes->close();

    // Nobody is in the companies' data databases: said, no list.
    ui_->clear_messages();
    const qsizetype before = form.findChildren<ListWindow*>().size();
    press_in(form, Qt::Key_V, Qt::AltModifier);
    EXPECT_EQ(form.findChildren<ListWindow*>().size(), before);
    ASSERT_EQ(ui_->messages().size(), 1u);

    // The form's own connection to the companies database is one.
    press_in(form, Qt::Key_S, Qt::AltModifier);
    ListWindow* users = shown_list(form);
    ASSERT_NE(users, nullptr);
    EXPECT_GE(users->row_count(), 1);

    // Esc closes the list and the main form has the keyboard again: the next Alt+S opens
    // the list once more without a click.
    QApplication::setActiveWindow(users);
    ASSERT_TRUE(QTest::qWaitForWindowActive(users));
    QTest::keyClick(users->grid(), Qt::Key_Escape);
    ASSERT_FALSE(users->isVisible());
    const bool back = QTest::qWaitFor([&form] {
        const QWidget* focus = QApplication::focusWidget();
        return focus && focus->window() == &form;
    }, 10000);
    ASSERT_TRUE(back) << "the keyboard is back on the main form";
    QWidget* keys = QApplication::focusWidget();
    const qsizetype lists = form.findChildren<ListWindow*>().size();
    QTest::keyClick(keys, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(form.findChildren<ListWindow*>().size(), lists + 1);
}

// When the list of companies cannot be queried (here a pending edit of the list that
// cannot be posted), the file sizes, the connections and the new company stop with the
// error: no list and no entry without its number check.
TEST_F(DataCommandsTest, ACompanyListThatCannotBeQueriedStopsTheCommandsWithTheError) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    show_active(form);
    memdata::MemDataset& t = form.mtFirme();
    ASSERT_TRUE(t.add_index("ENKRATNA_SIFRA", "SIFRA", true));
    ASSERT_TRUE(form.go_to_company(2));
    ASSERT_TRUE(t.edit());
    ASSERT_TRUE(t.set_value("SIFRA", 1));

    // Any modal window that opens is closed again and told.
    bool modal_opened = false;
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal_opened = true;
            modal->close();
        }
    });
    guard.start(10);
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"file sizes", Qt::Key_D, Qt::AltModifier},
        {"connections to the data databases", Qt::Key_V, Qt::AltModifier},
        {"new company", Qt::Key_F2, Qt::NoModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui_->clear_messages();
        const qsizetype lists = form.findChildren<ListWindow*>().size();
        press_in(form, c.key, c.modifiers);
        EXPECT_EQ(form.findChildren<ListWindow*>().size(), lists);
        EXPECT_FALSE(modal_opened);
        ASSERT_EQ(ui_->messages().size(), 1u);
        EXPECT_TRUE(ui_->last_message().text.contains(QString::fromUtf8("Podvojen ključ"))) << ui_->last_message().text.toStdString();
    }
    guard.stop();
    t.cancel();
    EXPECT_EQ(listed(form), QStringList({"1", "2"}));
}

}  // namespace
}  // namespace zeter
