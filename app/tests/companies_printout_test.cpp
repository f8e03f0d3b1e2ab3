// The main form's "F5 Tiskaj podjetja" on the demo folder into a real PDF, as the user
// asks for it: the printout's every caption, its rows and its header read back whole.
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "app/tests/window_sweep.h"
#include "app/zeter_start.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "forms/interfaces/mail_compose.h"
#include "paramdialog/testing/ekran_script.h"
#include "schema/companies/demo_data_folder.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Runs a poppler tool on the file; its standard output.
QByteArray poppler(const QString& tool, const QStringList& args) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(tool, args);
    // The bound only guards against a tool that never ends.
    EXPECT_TRUE(p.waitForFinished(60000)) << tool.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

class CompaniesPrintoutTest : public test::DemoFolderTest {
protected:
    void SetUp() override {
        DemoFolderTest::SetUp();
        make_demo(dir_.path() + "/demo/");
        if (HasFatalFailure()) return;
        const QString& data = data_folder();
        // The workstation's one printer slot: PDF files into the data folder.
        write_setting(QStringLiteral("TISKALNIK1"), QStringLiteral("NAZIV"), QStringLiteral("PDF"));
        write_setting(QStringLiteral("TISKALNIK1"), QStringLiteral("VRATA"), 9);
        write_setting(QStringLiteral("TISKALNIK1"), QStringLiteral("DATOTEKA"), data);
        previous_mail_ = set_send_email_form([this](const SendEmailRequest& r) {
            attachments_ << r.attachments;
            return QString();
        });
    }
    void TearDown() override {
        set_send_email_form(std::move(previous_mail_));
        DemoFolderTest::TearDown();
    }
    QStringList attachments_;  // the PDF offered for mailing: the printout's file
    SendEmailForm previous_mail_;
};

TEST_F(CompaniesPrintoutTest, ThePdfHoldsEveryCaptionAndRowWithinThePage) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        EXPECT_EQ(d.dialog().windowTitle(), "Izpis seznama podjetij");
        for (QCheckBox* c : d.dialog().findChildren<QCheckBox*>())
            if (c->text().contains("preteklih let")) c->setChecked(true);
        bool pdf = false;
        QStringList offered;
        for (QRadioButton* r : d.dialog().findChildren<QRadioButton*>()) {
            offered << r->text();
            if (r->text().remove(u'&').endsWith(QLatin1String(" - PDF"))) r->setChecked(pdf = true);
        }
        for (QComboBox* c : d.dialog().findChildren<QComboBox*>())
            for (int i = 0; i < c->count(); ++i) {
                offered << c->itemText(i);
                if (c->itemText(i).endsWith(QLatin1String(" - PDF"))) c->setCurrentIndex(i), pdf = true;
            }
        ASSERT_TRUE(pdf) << "no PDF target offered: " << offered.join("|").toStdString();
        d.f9();
    });
    form.command_action("print_companies")->trigger();
    EXPECT_EQ(script.played(), 1);
    ASSERT_EQ(attachments_.size(), 1) << ui_->take_message_texts().join("|").toStdString();
    const QString pdf = attachments_[0];
    ASSERT_TRUE(QFile::exists(pdf)) << pdf.toStdString();

    const QString text = QString::fromUtf8(poppler("pdftotext", {"-layout", pdf, "-"}));
    for (const char* caption : {"Štev.", "Naziv podjetja", "Neaktiv.", "Davčna št.", "Podatki preteklih let"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(caption))) << caption << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains("Demo d.o.o.")) << text.toStdString();
    EXPECT_TRUE(text.contains("Vzorec s.p."));
    EXPECT_TRUE(text.contains("2025")) << "company 1's past year";
    EXPECT_TRUE(text.contains("(ZETER)")) << text.toStdString();
    EXPECT_FALSE(text.contains("-)"));

    // Nothing drawn in the right margin or past the page: no line runs off it.
    const QString png = dir_.path() + "/page";
    poppler("pdftoppm", {"-r", "100", "-gray", "-png", "-singlefile", "-f", "1", "-l", "1", pdf, png});
    const QImage page(png + ".png");
    ASSERT_FALSE(page.isNull());
    const int margin_from = page.width() - int(6.5 / 25.4 * 100);
    int ink = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = margin_from; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128) ++ink;
    EXPECT_EQ(ink, 0);
}

}  // namespace
}  // namespace zeter
