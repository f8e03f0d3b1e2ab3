// Graphic output end to end: a report on a PDF, HTML or graphic-printer slot drawn by the
// page renderer, its file named, finished with head lines, encrypted and mailed, read
// back with poppler.
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/text/win1250.h"
#include "forms/interfaces/mail_compose.h"
#include "printing/pages/page_renderer.h"
#include "printing/pdf/print_graphic.h"
#include "printing/report/print_report.h"
#include "printing/tests/output_fixture.h"
#include "printing/tests/pdf_fixture.h"
#include "testsupport/file_bytes.h"
#include "testsupport/file_mode.h"
#include "testsupport/parameter_store.h"
#include "testsupport/qt_printers.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

class PrintGraphic : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        reset_company_state();
        current_company().ime_programa = QStringLiteral("ZAVIZ");
        current_company().exe_dir = dir.path();
        QDir().mkpath(dir.filePath("izpisi"));
        previous_mail_ = set_send_email_form([this](const SendEmailRequest& r) {
            mails.push_back(r);
            return r.attachments.join(";");
        });
        // The printer of mode '0' is a PDF file here, so no dialog or print system is needed.
        previous_back_end_ = set_graphic_back_end([this](OTiskal& o, QChar mode) {
            if (mode == u'0') {
                QPrinter printer(QPrinter::HighResolution);
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(path(printer_file));
                printer.setDuplex(QPrinter::DuplexShortSide);
                printer.setCopyCount(2);
                const bool made = print_graphic(o, mode, &printer);
                modes << mode;
                return made;
            }
            if (drop_report_text) QFile::remove(o.stream->file_name());  // the page engine cannot read it
            const bool made = print_graphic(o, mode);
            modes << mode;
            if (!o.output_file_name.isEmpty()) produced << o.output_file_name;
            return made;
        });
    }
    void TearDown() override {
        set_graphic_back_end(std::move(previous_back_end_));
        set_send_email_form(std::move(previous_mail_));
        reset_company_state();
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // A two-page report on slot 1 as it is written, with the part set up by `setup`.
    void print(const QString& title, const std::function<void(OTiskal&)>& setup = {}) {
        PrintReport r;
        ASSERT_TRUE(r.Init(-1, false, title, QString(), 1, 0, 12, false));
        r.output().quiet = true;
        r.output().SetDocumentInfo("ZAVIZ", "IZPIS", "1", "", 0, 0, 0, title, QString::fromUtf8("Zadeva č"));
        r.output().SetPdfInfo(title, "Avtor", "Zadeva", "kljuc");
        if (setup) setup(r.output());
        r.PrintLeftLine(QString::fromUtf8("Prva vrstica čšž"), 0);
        r.GridPageBreak();
        r.PrintLeftLine(QStringLiteral("Druga stran"), 0);
        r.EndListing();
        made = r.Finish();
    }

    QString printer_file = QStringLiteral("tiskalnik.pdf");  // under dir; a missing folder cannot print
    bool made = false;  // what the last print's Finish answered
    bool drop_report_text = false;
    QTemporaryDir dir;
    test::TempSettings settings;
    test::ParameterStoreGuard params;
    test::RecordingUiGuard ui;
    std::vector<SendEmailRequest> mails;
    QStringList modes, produced;

private:
    SendEmailForm previous_mail_;
    GraphicBackEnd previous_back_end_;
};

TEST_F(PrintGraphic, PdfSlotWithoutFileNameGoesToTheProgramFolderAndIsOffered) {
    test::write_slot(1, {{"NAZIV", "PDF"}, {"VRATA", 9}, {"DATOTEKA", ""}});
    print("Seznam");
    ASSERT_EQ(produced.size(), 1);
    const QString file = produced[0];
    EXPECT_TRUE(file.startsWith(dir.path() + "/MQ_")) << file.toStdString();
    EXPECT_TRUE(file.endsWith(".PDF"));
    EXPECT_EQ(test::poppler_pages(file), 2);
    EXPECT_TRUE(test::poppler_first_page_text(file).contains(QString::fromUtf8("Prva vrstica čšž")));
    EXPECT_EQ(test::poppler_info(file, "Subject"), "Zadeva");
    const QList<QByteArray> head = test::pdf_head_lines(file);
    ASSERT_GE(head.size(), 6);
    EXPECT_EQ(head.mid(2, 3), (QList<QByteArray>{"%ProgramName=ZAVIZ", "%DocumentType=IZPIS", "%ID_Company=1"}));
    EXPECT_TRUE(head.contains("%DocumentTitle=Seznam"));
    EXPECT_EQ(head.last(), "");
    EXPECT_TRUE(head.contains("%DocumentSubject=" + to_win1250(QString::fromUtf8("Zadeva č"))));
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].attachments, QStringList{file});
    EXPECT_EQ(mails[0].subject, "Seznam");
    EXPECT_FALSE(mails[0].direct);
    EXPECT_TRUE(mails[0].delete_files);  // the temporary file goes with the mail form
    EXPECT_TRUE(ui->messages().empty()) << ui->take_message_texts().join("|").toStdString();
}

TEST_F(PrintGraphic, NamesOfTheSlotFileAndEncryption) {
    // A caller's name: ".pdf" kept, ".txt" becomes ".PDF"; encryption at the parameter's strength.
    test::write_slot(1, {{"NAZIV", "PDF"}, {"VRATA", 9}, {"DATOTEKA", path("izpisi/")}});
    print("Racun", [this](OTiskal& o) { o.file_name = path("izpisi/racun.pdf"); });
    params.store().values["PDF_KRIPTIRANJE_AES_256"] = true;
    print("Racun", [this](OTiskal& o) {
        o.file_name = path("izpisi/racun.txt");
        o.encrypt_pdf = true;
        o.pdf_password = "skrivno";
        o.mail_pdf = false;
    });
    ASSERT_EQ(produced.size(), 2);
    EXPECT_EQ(produced[0], path("izpisi/racun.pdf"));
    EXPECT_EQ(produced[1], path("izpisi/racun.PDF"));
    EXPECT_EQ(test::poppler_pages(produced[1]), -1);
    EXPECT_EQ(test::poppler_pages(produced[1], "skrivno"), 2);
    EXPECT_TRUE(test::qpdf_show_encryption(produced[1], "skrivno").contains("AESv3"));
    EXPECT_EQ(test::pdf_head_lines(produced[1]).value(2), "%ProgramName=ZAVIZ");
    ASSERT_EQ(mails.size(), 1u);  // only the first was offered
    EXPECT_FALSE(mails[0].delete_files);  // a named file stays when the mail is not sent
}

TEST_F(PrintGraphic, PrinterSlotWithPdfCopyNamedAfterTheTitle) {
    test::write_slot(1, {{"NAZIV", "Laser"}, {"VRATA", 6}, {"DATOTEKA", path("izpisi/")}, {"GRAFIKA_IN_PDF", 1}});
    print(QString::fromUtf8("Plače december"), [](OTiskal& o) {
        o.duplex = 1;
        o.copies = 1;
    });
    EXPECT_EQ(modes, (QStringList{"0", "P"}));
    EXPECT_EQ(test::poppler_pages(path("tiskalnik.pdf")), 2);
    ASSERT_EQ(produced.size(), 1);
    EXPECT_EQ(produced[0], path(QString::fromUtf8("izpisi/Plače december.PDF")));
    EXPECT_EQ(test::poppler_pages(produced[0]), 2);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].attachments, QStringList{produced[0]});
    EXPECT_FALSE(mails[0].delete_files);
    EXPECT_TRUE(made);
}

// A printout that could not start makes no PDF copy, and Finish says so.
TEST_F(PrintGraphic, APrinterThatCannotStartMakesNoCopyAndFinishSaysSo) {
    test::write_slot(1, {{"NAZIV", "Laser"}, {"VRATA", 6}, {"DATOTEKA", path("izpisi/")}, {"GRAFIKA_IN_PDF", 1}});
    printer_file = QStringLiteral("ni/tiskalnik.pdf");
    print("Seznam");
    EXPECT_FALSE(made);
    EXPECT_EQ(modes, QStringList{"0"});
    EXPECT_TRUE(produced.isEmpty());
    EXPECT_FALSE(QFile::exists(path("izpisi/Seznam.PDF")));
    EXPECT_TRUE(mails.empty());
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->last_message().text, QString::fromUtf8("Izpisa ni mogoče začeti na izbranem tiskalniku."));
}

TEST_F(PrintGraphic, HtmlSlotAndTheSettings) {
    test::write_slot(1, {{"NAZIV", "HTML"}, {"VRATA", 8}, {"DATOTEKA", path("izpisi/stran.html")}});
    print("Stran");
    ASSERT_EQ(produced.size(), 1);
    EXPECT_EQ(produced[0], path("izpisi/stran.HTM"));
    EXPECT_TRUE(test::file_bytes(produced[0]).contains("Druga stran"));
    ASSERT_EQ(mails.size(), 1u);  // HTML is offered too

    OTiskal o;
    o.kind = 7;
    o.copies = 3;
    o.duplex = 2;
    o.preview_first = 1;
    o.new_page_flag = true;
    o.allow_setup = false;
    o.show_status = false;
    o.embed_fonts = true;
    o.compress_pdf = false;
    const PageEngineSettings printer = graphic_engine_settings(o, u'0');
    EXPECT_TRUE(printer.landscape);
    EXPECT_EQ(printer.copies, 3);
    EXPECT_EQ(printer.duplex, 2);
    EXPECT_TRUE(printer.default_preview);
    EXPECT_TRUE(printer.skip_abort_procedure);
    EXPECT_FALSE(printer.setup_dialog);
    EXPECT_TRUE(printer.preview_maximised);
    EXPECT_FALSE(printer.preview_rulers);
    EXPECT_EQ(printer.title_preview, "Pregled izpisa na zaslon");
    EXPECT_EQ(printer.printer_title, QString::fromUtf8("Poročilo o izpisu"));
    o.duplex = 5;
    o.kind = 9;
    const PageEngineSettings file = graphic_engine_settings(o, u'P');
    EXPECT_EQ(file.duplex, 0);
    EXPECT_FALSE(file.landscape);
    EXPECT_FALSE(file.status_window);
    EXPECT_FALSE(file.setup_dialog);
    EXPECT_TRUE(file.embed_fonts);
    EXPECT_FALSE(file.use_compression);
}

// PDF and HTML files get the mode of a new file; a PDF that could not be drawn leaves the
// file it was to replace as it was, nothing half-written beside it; one that could not be
// signed (no certificate) replaces it unsigned, is not mailed, and Finish says it failed.
TEST_F(PrintGraphic, FilesGetTheModeOfANewFileAndAFailedOneKeepsTheOldFile) {
    const test::UmaskGuard umask(027);
    for (const int kind : {9, 8}) {
        SCOPED_TRACE(kind);
        test::write_slot(1, {{"NAZIV", "Datoteka"}, {"VRATA", kind}, {"DATOTEKA", path("izpisi/")}});
        produced.clear();
        print("Nov");
        ASSERT_TRUE(made);
        ASSERT_EQ(produced.size(), 1);
        EXPECT_EQ(test::file_mode(produced[0]), mode_t(0640));
    }
    test::write_slot(1, {{"NAZIV", "PDF"}, {"VRATA", 9}, {"DATOTEKA", path("izpisi/")}});
    const QString target = path("izpisi/stari.pdf");
    test::write_bytes(target, "stari PDF");
    ui->clear_messages();
    drop_report_text = true;
    print("Stari", [&](OTiskal& o) { o.file_name = target; });
    drop_report_text = false;
    EXPECT_FALSE(made);
    EXPECT_EQ(test::file_bytes(target), QByteArray("stari PDF"));
    EXPECT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(QDir(path("izpisi")).entryList(QDir::Files | QDir::Hidden).filter(".stari"), QStringList());

    ui->clear_messages();
    print("Stari", [&](OTiskal& o) {
        o.file_name = target;
        o.sign_certificate = 0;
    });
    EXPECT_FALSE(made);
    EXPECT_EQ(test::poppler_pages(target), 2);  // in place, unsigned
    EXPECT_EQ(mails.size(), 2u);                // only the two new files were offered
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_TRUE(ui->last_message().text.contains(QDir::toNativeSeparators(target))) << ui->last_message().text.toStdString();
    EXPECT_EQ(QDir(path("izpisi")).entryList(QDir::Files | QDir::Hidden).filter(".stari"), QStringList());
}

TEST_F(PrintGraphic, UnwritableTargetIsAnErrorAndNothingIsMailed) {
    // The target name is taken by a folder: the renderer cannot write it.
    ASSERT_TRUE(QDir().mkpath(path("izpisi/x.pdf")));
    test::write_slot(1, {{"NAZIV", "PDF"}, {"VRATA", 9}, {"DATOTEKA", path("izpisi/")}});
    print("X", [this](OTiskal& o) { o.file_name = path("izpisi/x.pdf"); });
    EXPECT_FALSE(made);
    EXPECT_TRUE(mails.empty());
    EXPECT_TRUE(produced.isEmpty());
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_TRUE(ui->last_message().text.contains(path("izpisi/x.pdf"))) << ui->last_message().text.toStdString();
}

}  // namespace
}  // namespace zeter
