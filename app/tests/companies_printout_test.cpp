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
#include "testsupport/pdf_words.h"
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

#include <iostream>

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

using test::PdfWord;

// The first page's words and the page's size.
std::vector<PdfWord> first_page_words(const QString& pdf, QSizeF* page) { return test::pdf_page_words(pdf, 1, page); }

// The caption line's rule: the first horizontal run of ink wider than a third of the
// page, in points (left, right, height from the top).
QLineF first_rule(const QImage& page, double dpi) {
    for (int y = 0; y < page.height(); ++y) {
        int run = 0, best = 0, best_end = -1;
        for (int x = 0; x < page.width(); ++x) {
            run = qGray(page.pixel(x, y)) < 128 ? run + 1 : 0;
            if (run > best) best = run, best_end = x;
        }
        if (best > page.width() / 3) {
            const double pt = 72.0 / dpi;
            return QLineF((best_end + 1 - best) * pt, y * pt, (best_end + 1) * pt, y * pt);
        }
    }
    return {};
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
    // "F5 Tiskaj podjetja" to the PDF slot, the past years shown or not: the file made.
    QString print_to_pdf(Tform_zeti_v2& form, bool past_years) {
        attachments_.clear();
        test::EkranScript script;
        script.then([past_years](test::EkranDriver& d) {
            EXPECT_EQ(d.dialog().windowTitle(), "Izpis seznama podjetij");
            for (QCheckBox* c : d.dialog().findChildren<QCheckBox*>())
                if (c->text().contains("preteklih let")) c->setChecked(past_years);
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
        EXPECT_EQ(attachments_.size(), 1) << ui_->take_message_texts().join("|").toStdString();
        if (attachments_.size() != 1 || !QFile::exists(attachments_[0])) return {};
        return attachments_[0];
    }
    QStringList attachments_;  // the PDF offered for mailing: the printout's file
    SendEmailForm previous_mail_;
};

TEST_F(CompaniesPrintoutTest, ThePdfHoldsEveryCaptionAndRowWithinThePage) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    const QString pdf = print_to_pdf(form, true);
    ASSERT_FALSE(pdf.isEmpty());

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

// Every word of the printout lies within the page's margins (7 mm each side), and each
// caption of the header within its rule, read from the words' boxes poppler gives.
TEST_F(CompaniesPrintoutTest, EveryWordLiesWithinTheMarginsAndEachCaptionWithinItsRule) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    for (const bool past_years : {false, true}) {
        SCOPED_TRACE(past_years ? "with the past years" : "without the past years");
        const QString pdf = print_to_pdf(form, past_years);
        ASSERT_FALSE(pdf.isEmpty());
        QSizeF page;
        const std::vector<PdfWord> words = first_page_words(pdf, &page);
        ASSERT_TRUE(page.isValid());
        ASSERT_GT(words.size(), 10u);
        const double margin = 7 / 25.4 * 72;
        const double slack = 0.5;  // poppler's boxes are rounded
        for (const PdfWord& w : words)
            EXPECT_TRUE(w.box.left() >= margin - slack && w.box.right() <= page.width() - margin + slack)
                << "\"" << w.text.toStdString() << "\" at " << w.box.left() << ".." << w.box.right()
                << " pt, the page's text room " << margin << ".." << page.width() - margin;

        const double dpi = 150;
        const QString png = dir_.path() + "/page";
        poppler("pdftoppm", {"-r", "150", "-gray", "-png", "-singlefile", "-f", "1", "-l", "1", pdf, png});
        const QImage picture(png + ".png");
        ASSERT_FALSE(picture.isNull());
        const QLineF rule = first_rule(picture, dpi);
        ASSERT_GT(rule.length(), 0) << "no rule under the captions";
        // The caption line: the words just above the rule.
        double caption_bottom = 0;
        for (const PdfWord& w : words)
            if (w.box.bottom() < rule.y1()) caption_bottom = std::max(caption_bottom, w.box.bottom());
        std::vector<PdfWord> captions;
        for (const PdfWord& w : words)
            if (w.box.bottom() >= caption_bottom - 2 && w.box.bottom() <= rule.y1()) captions.push_back(w);
        // The cell's text starts a little inside the rule; it may end as far outside it.
        double inset = 1e9;
        for (const PdfWord& w : captions) inset = std::min(inset, w.box.left() - rule.x1());
        EXPECT_GE(inset, -slack);
        EXPECT_LT(inset, 3);
        for (const PdfWord& w : captions) {
            EXPECT_TRUE(w.box.left() >= rule.x1() - slack && w.box.right() <= rule.x2() + inset + slack)
                << "caption word \"" << w.text.toStdString() << "\" at " << w.box.left() << ".." << w.box.right()
                << " pt, its rule " << rule.x1() << ".." << rule.x2();
        }
        EXPECT_GE(captions.size(), past_years ? 9u : 6u);
        // Each column's values start under its caption.
        auto left_of = [&words](const QString& text) {
            for (const PdfWord& w : words)
                if (w.text == text) return w.box.left();
            return -1.0;
        };
        for (const auto& [caption, value] : {std::pair{"Naziv", "Demo"}, std::pair{"Davčna", "51234564"}})
            EXPECT_NEAR(left_of(QString::fromUtf8(value)), left_of(QString::fromUtf8(caption)), slack) << caption;
        if (HasFailure()) {
            // The printout and its page stay to be looked at.
            dir_.setAutoRemove(false);
            std::cout << "[companies printout] " << pdf.toStdString() << ", " << png.toStdString() << ".png\n";
            return;
        }
    }
}

}  // namespace
}  // namespace zeter
