// The register's working copy written back by F9 on a demo data folder: the main form
// driven as the user drives it, ZAVIZ and merko.ini read back, the list reopened; a
// failed save and what the settings file keeps.
#include "register_fixture.h"

#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "admin/register/company_entry_form.h"
#include "admin/register/register_save.h"
#include "forms/controls/vnumeric_edit.h"
#include "core/memdata/mem_dataset.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/system/system_error_text.h"
#include "forms/binding/dataset_table_model.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/file_bytes.h"
#include "testsupport/loopback_port.h"
#include "testsupport/small_folder.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <unistd.h>

#include <cerrno>

namespace zeter {
namespace {

using test::press_in;
using test::when_modal;

class RegisterSaveTest : public test::RegisterFixture {
protected:
    // F2 in the grid, the end proposal (F2) in the entry form, the name, F9.
    static void add_company_with_f2(Tform_zeti_v2& form, const QString& name) {
        when_modal("zeter::Tform_zeti_v2_vnos", [name](QWidget* w) {
            auto* entry = static_cast<Tform_zeti_v2_vnos*>(w);
            test::press(entry->edSifra, Qt::Key_F2);
            entry->edNaziv->setText(name);
            test::press(entry->edNaziv, Qt::Key_F9);
        });
        press_in(form, Qt::Key_F2);
    }
    static QString name_of(Tform_zeti_v2& form, int company) {
        return form.go_to_company(company) ? form.mtFirme().field("NAZIV").value().toString().trimmed() : QString();
    }
};

TEST_F(RegisterSaveTest, AddEditInactiveAndF9ReachTheDatabaseAndTheSettingsFileAndComeBack) {
    program_globals().arguments = {"INI"};  // the run keeps the list in merko.ini too
    {
        Tform_zeti_v2 form;
        ASSERT_TRUE(form.run_showing());
        show_active(form);
        add_company_with_f2(form, "  Novo podjetje d.o.o. ");
        ASSERT_EQ(form.mtFirme().record_count(), 3);
        EXPECT_EQ(form.selected_company(), 3);
        EXPECT_EQ(name_of(form, 3), "Novo podjetje d.o.o.");
        EXPECT_TRUE(form.modified());

        test::EkranScript script;
        script.then([](test::EkranDriver& d) {
            EXPECT_EQ(d.dialog().windowTitle(), "Urejanje naziva podjetja");
            d.set_text("VNOS_3", "Preimenovano d.o.o.");
            d.f9();
        });
        form.go_to_company(3);
        press_in(form, Qt::Key_Return);
        EXPECT_EQ(script.played(), 1);
        EXPECT_EQ(name_of(form, 3), "Preimenovano d.o.o.");

        form.command_button("toggle_inactive")->click();
        EXPECT_EQ(form.mtFirme().field("NEAKTIVNA").value().toInt(), 1);
        // Drawn black on silver.
        const QModelIndex cell = form.model()->index(form.mtFirme().position(), 1);
        EXPECT_EQ(form.model()->data(cell, Qt::BackgroundRole).value<QColor>(), QColor(0xC0, 0xC0, 0xC0));
        EXPECT_FALSE(form.model()->data(form.model()->index(0, 1), Qt::BackgroundRole).isValid());

        ui_->answer_next(true);
        press_in(form, Qt::Key_F9);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(ui_->last_message().text.trimmed(), "Ali shranim instalacijo podjetij?");
    }
    EXPECT_EQ(query_value("select NAZIV from ZAVIZ where SIFRA=3").toString().trimmed(), "Preimenovano d.o.o.");
    EXPECT_EQ(query_value("select NEAKTIVNA from ZAVIZ where SIFRA=3").toInt(), 1);
    EXPECT_EQ(query_value("select count(*) from LOGDAT_ARHIV where FIRMA=3 and OPRAVILO='Dodajanje podjetja (F2)'").toInt(), 1);
    EXPECT_TRUE(ini_text().contains("[PODJETJA]\r\n1=")) << ini_text().toStdString();
    EXPECT_TRUE(ini_text().contains("\r\n3=Preimenovano d.o.o.\r\n"));
    EXPECT_TRUE(QFileInfo(folder() + "3").isDir());

    // Reopened, from the database and from the settings file alike.
    for (const QStringList& args : {QStringList{}, QStringList{"INI", "INI"}}) {
        program_globals().arguments = args;
        Tform_zeti_v2 form;
        ASSERT_TRUE(form.run_showing());
        EXPECT_EQ(form.mtFirme().record_count(), 3);
        EXPECT_EQ(name_of(form, 3), "Preimenovano d.o.o.");
        if (args.isEmpty()) {
            EXPECT_EQ(form.mtFirme().field("NEAKTIVNA").value().toInt(), 1);
        }
    }
}

// A company already stored is updated in place: each column the window changes is read
// back from ZAVIZ, and the inactive mark goes both ways.
TEST_F(RegisterSaveTest, AnEditOfAStoredCompanyIsReadBackFromTheDatabase) {
    ASSERT_EQ(query_value("select NEAKTIVNA from ZAVIZ where SIFRA=2").toInt(), 0);
    const QString name = query_value("select NAZIV from ZAVIZ where SIFRA=2").toString().trimmed();
    for (const int inactive : {1, 0}) {
        SCOPED_TRACE(inactive);
        {
            Tform_zeti_v2 form;
            ASSERT_TRUE(form.run_showing());
            show_active(form);
            ASSERT_TRUE(form.go_to_company(2));
            form.command_button("toggle_inactive")->click();
            EXPECT_EQ(form.mtFirme().field("NEAKTIVNA").value().toInt(), inactive);
            if (inactive) {
                test::EkranScript script;
                script.then([](test::EkranDriver& d) {
                    d.set_text("VNOS_3", "Drugo ime d.o.o.");
                    d.set_text("VNOS_4", "12345679");
                    d.f9();
                });
                press_in(form, Qt::Key_Return);
                EXPECT_EQ(script.played(), 1);
            }
            ui_->answer_next(true);
            press_in(form, Qt::Key_F9);
            EXPECT_FALSE(form.isVisible());
        }
        EXPECT_EQ(query_value("select NEAKTIVNA from ZAVIZ where SIFRA=2").toInt(), inactive);
        EXPECT_EQ(query_value("select NAZIV from ZAVIZ where SIFRA=2").toString().trimmed(), "Drugo ime d.o.o.");
        EXPECT_EQ(query_value("select DAVCNA from ZAVIZ where SIFRA=2").toString().trimmed(), "12345679");
        EXPECT_EQ(query_value("select count(*) from ZAVIZ where SIFRA=2").toInt(), 1);
        EXPECT_EQ(query_value("select count(*) from LOGDAT_ARHIV where FIRMA=2").toInt(), 0);  // no new company
    }
    EXPECT_NE(name, "Drugo ime d.o.o.");
}

TEST_F(RegisterSaveTest, AFailedSaveKeepsTheEditsAndStoresNothingOfThem) {
    // The companies database refuses company 4; company 1's new name must not stay behind.
    run_sql("create exception E_NO_FOUR 'refused'");
    run_sql("create trigger T_NO_FOUR for ZAVIZ before insert as begin if (new.SIFRA = 4) then exception E_NO_FOUR; end");
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    show_active(form);
    form.go_to_company(1);
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        d.set_text("VNOS_3", "Novo ime");
        d.set_text("VNOS_4", "12345679");  // the demo's own tax number is no valid one
        d.f9();
    });
    press_in(form, Qt::Key_Return);
    form.go_to_company(2);
    when_modal("zeter::Tform_zeti_v2_vnos", [](QWidget* w) {
        auto* entry = static_cast<Tform_zeti_v2_vnos*>(w);
        entry->edSifra->setText("4");
        entry->edNaziv->setText("Zavrnjeno");
        test::press(entry->edNaziv, Qt::Key_F9);
    });
    press_in(form, Qt::Key_F2);
    ASSERT_EQ(form.mtFirme().record_count(), 3);

    ui_->clear_messages();
    press_in(form, Qt::Key_F9);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.modified());
    ASSERT_FALSE(ui_->messages().empty());
    EXPECT_EQ(ui_->last_message().kind, MessageKind::Error);
    EXPECT_TRUE(ui_->last_message().text.contains("Podjetja 4")) << ui_->last_message().text.toStdString();
    EXPECT_EQ(name_of(form, 1), "Novo ime");
    EXPECT_EQ(name_of(form, 4), "Zavrnjeno");
    EXPECT_NE(query_value("select NAZIV from ZAVIZ where SIFRA=1").toString().trimmed(), "Novo ime");
    EXPECT_EQ(query_value("select count(*) from LOGDAT_ARHIV where FIRMA=4").toInt(), 0);

    // Leaving now asks; Esc answered No keeps everything.
    ui_->answer_next(false);
    press_in(form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.mtFirme().record_count(), 3);
}

// A server kind without explicit transactions: each company would be stored alone. None
// is, the edits stay in the window, and the error says why.
TEST_F(RegisterSaveTest, ASaveThatGetsNoTransactionStoresNothing) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    show_active(form);
    form.go_to_company(1);
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        d.set_text("VNOS_3", "Novo ime");
        d.set_text("VNOS_4", "12345679");
        d.f9();
    });
    press_in(form, Qt::Key_Return);
    ASSERT_EQ(name_of(form, 1), "Novo ime");
    ASSERT_NE(table_definitions(), nullptr);
    const QChar driver = table_definitions()->driver;
    table_definitions()->driver = u'S';
    ui_->clear_messages();
    press_in(form, Qt::Key_F9);
    table_definitions()->driver = driver;
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.modified());
    ASSERT_FALSE(ui_->messages().empty());
    EXPECT_EQ(ui_->last_message().kind, MessageKind::Error);
    EXPECT_TRUE(ui_->last_message().text.contains(QString::fromUtf8("ni mogoče začeti")))
        << ui_->last_message().text.toStdString();
    EXPECT_NE(query_value("select NAZIV from ZAVIZ where SIFRA=1").toString().trimmed(), "Novo ime");
}

// With the companies database's server stopped the list is read from merko.ini and a save
// can write it only there: the save says that the register was not written, why, and
// where the change stands.
TEST_F(RegisterSaveTest, ASaveWithTheServerStoppedSaysTheRegisterWasNotWritten) {
    const int port = test::closed_loopback_port();
    ASSERT_GT(port, 0);
    QString text = ini_text();
    text.replace(QRegularExpression("(?m)^MAP=.*$"), QString());
    text.replace("[PARAMS]", QString("[PARAMS]\r\nMAP=127.0.0.1/%1:").arg(port));
    if (!text.contains("MAP=")) text = QString("[PARAMS]\r\nMAP=127.0.0.1/%1:\r\n").arg(port) + text;
    ASSERT_TRUE(text.contains("[PODJETJA]")) << text.toStdString();
    put_ini(text.toUtf8());
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    ASSERT_FALSE(form.ok_tabela_firme);
    show_active(form);
    ASSERT_FALSE(name_of(form, 1).isEmpty()) << "the list read from merko.ini";
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        d.set_text("VNOS_3", "Novo ime");
        d.set_text("VNOS_4", "12345679");
        d.f9();
    });
    press_in(form, Qt::Key_Return);
    ASSERT_EQ(name_of(form, 1), "Novo ime");
    ui_->clear_messages();
    ui_->answer_next(true);
    press_in(form, Qt::Key_F9);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(ini_text().contains("\r\n1=Novo ime\r\n")) << ini_text().toStdString();
    ASSERT_EQ(ui_->messages().size(), 2u) << ui_->take_message_texts().join("|").toStdString();
    const auto told = ui_->last_message();
    EXPECT_EQ(told.kind, MessageKind::Error);
    const QString joined = QString(told.text).replace(QRegularExpression("\\s*\\n\\s*"), " ");
    EXPECT_TRUE(joined.contains("Seznam podjetij ni zapisan v register podjetij")) << told.text.toStdString();
    EXPECT_TRUE(joined.contains(QString("Podatkovni strežnik na naslovu 127.0.0.1 (vrata %1) se ne odziva").arg(port)))
        << told.text.toStdString();
    EXPECT_TRUE(joined.contains("Sprememba je shranjena samo v datoteki " + ini_file() + "."))
        << told.text.toStdString();
}

// merko.ini on a full disk: the save fails, says the disk is full (not that the file is
// in use) and the file keeps its old list. The save runs in a child that sees a small file
// system of its own where the settings file lies.
TEST_F(RegisterSaveTest, AFullDiskUnderTheSettingsFileIsToldAsAFullDisk) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    const QString small = folder() + "majhen";
    const QString report = folder() + "porocilo.txt";
    const QByteArray old_ini = "[PODJETJA]\r\n1=Staro\r\n";
    const int code = test::run_with_small_folder(small, 256 << 10, [&] {
        QFile ini(small + "/merko.ini");
        if (!ini.open(QIODevice::WriteOnly) || ini.write(old_ini) != old_ini.size() || !ini.flush()) return 2;
        ini.close();
        QFile filler(small + "/polnilo");  // the rest of the disk
        if (!filler.open(QIODevice::WriteOnly)) return 3;
        while (filler.write(QByteArray(4096, 'p')) == 4096 && filler.flush()) {
        }
        filler.close();
        RegisterSaveRequest request;
        request.to_ini = true;
        request.ini_file = small + "/merko.ini";
        request.data_folder = folder();
        QString error;
        const bool saved = save_company_register(form.mtFirme(), request, nullptr, &error);
        const QByteArray text =
            (QString::number(saved) + "\n" + error).toUtf8() + "\n" + test::file_bytes(ini.fileName());
        QFile r(report);
        return r.open(QIODevice::WriteOnly) && r.write(text) == text.size() ? 0 : 1;
    });
    if (code < 0) GTEST_SKIP() << "no file system of our own can be made here";
    ASSERT_EQ(code, 0);
    const QString text = QString::fromUtf8(test::file_bytes(report));
    EXPECT_TRUE(text.startsWith("0\nNe morem zapisati parametrov v \"" + small + "/merko.ini\"!"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(system_error_text(ENOSPC))) << text.toStdString();
    EXPECT_FALSE(text.contains("v uporabi")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("\n" + QString::fromUtf8(old_ini))) << text.toStdString();
}

TEST_F(RegisterSaveTest, TheSettingsFileKeepsItsListOnlyWhereTheRunKeepsIt) {
    put_ini("[PARAMS]\r\nDBEXT=fdb\r\n\r\n[PODJETJA]\r\n1=Staro\r\n9=Staro devet\r\n\r\n[PRODAJALEC]\r\nNaziv=x\r\n");
    {
        // A usable companies database and no INI argument: the old list goes, none is written.
        Tform_zeti_v2 form;
        ASSERT_TRUE(form.run_showing());
        show_active(form);
        press_in(form, Qt::Key_F9);
        EXPECT_FALSE(form.isVisible());
    }
    EXPECT_FALSE(ini_text().contains("PODJETJA"));
    EXPECT_TRUE(ini_text().contains("[PARAMS]\r\nDBEXT=fdb\r\n"));
    EXPECT_TRUE(ini_text().contains("[PRODAJALEC]\r\nNaziv=x\r\n"));
    // A settings file that cannot be written: its message, and the form stays.
    program_globals().arguments = {"INI"};
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    show_active(form);
    ASSERT_TRUE(QFile::remove(ini_file()));
    ASSERT_TRUE(QDir().mkdir(ini_file()));
    press_in(form, Qt::Key_F9);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(ui_->last_message().text.contains("Ne morem zapisati parametrov v \"" + ini_file() + "\"!"));
    ASSERT_TRUE(QDir().rmdir(ini_file()));
}

}  // namespace
}  // namespace zeter
