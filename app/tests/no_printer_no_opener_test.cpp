// A machine with no printer (no CUPS destination) and no program that opens PDF files
// (no xdg-open on the path, no desktop's own opener): "F5 Tiskaj podjetja" to the graphic
// printer says in Slovenian that there is none, to the PDF file still writes the whole
// file, and a PDF opened with the program's own opener says in Slovenian that it cannot.
#include "admin/main_form.h"
#include "core/system/open_with_program.h"
#include "forms/interfaces/mail_compose.h"
#include "paramdialog/ekran/radio_group.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/qt_print.h"
#include "window_sweep.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinterInfo>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// An environment variable set for the scope, put back after it.
class EnvironmentGuard {
public:
    EnvironmentGuard(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~EnvironmentGuard() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// Chooses the output item that names `item` in the dialog's output choice, then F9.
test::EkranScript::Step print_to(const QString& item) {
    return [item](test::EkranDriver& d) {
        bool chosen = false;
        QStringList offered;
        for (auto* radio : d.dialog().findChildren<EkranRadioGroup*>())
            for (int i = 0; i < radio->items().size() && !chosen; ++i) {
                offered << radio->items().at(i);
                if (radio->items().at(i).contains(item)) radio->set_item_index(i), chosen = true;
            }
        for (auto* combo : d.dialog().findChildren<QComboBox*>())
            for (int i = 0; i < combo->count() && !chosen; ++i) {
                offered << combo->itemText(i);
                if (combo->itemText(i).contains(item)) {
                    combo->setCurrentIndex(i);
                    emit combo->activated(i);
                    chosen = true;
                }
            }
        EXPECT_TRUE(chosen) << "no output " << item.toStdString() << " among " << offered.join(", ").toStdString();
        // Without it the dialog is cancelled: another output would open a preview.
        chosen ? d.f9() : d.esc();
    };
}

class NoPrinterNoOpenerTest : public test::DemoFolderTest {
protected:
    void SetUp() override {
        test::DemoFolderTest::SetUp();
        ASSERT_TRUE(empty_path_.isValid());
        make_demo(dir_.path() + "/demo/");
    }

    QStringList print_companies(const QString& item) {
        Tform_zeti_v2 form;
        if (!test::show_main_form(form)) return {QStringLiteral("the main form does not show")};
        ui_->clear_messages();
        test::EkranScript script;
        script.then(print_to(item));
        form.command_action("print_companies")->trigger();
        return ui_->take_message_texts();
    }

    QTemporaryDir empty_path_;
    // No printer: CUPS asked at a socket where no scheduler listens. No opener: the path
    // holds no program, and no desktop is named for Qt's own choice of opener.
    EnvironmentGuard cups_{"CUPS_SERVER", "/nonexistent/cups.sock"};
    EnvironmentGuard path_{"PATH", empty_path_.path().toLocal8Bit()};
    EnvironmentGuard desktop_{"XDG_CURRENT_DESKTOP", ""};
};

TEST_F(NoPrinterNoOpenerTest, PrintingSaysThereIsNoPrinterAndThePdfStillIsWritten) {
    if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "CUPS still lists printers";
    const QStringList said = print_companies(QString::fromUtf8("Grafični tiskalnik"));
    ASSERT_EQ(said.size(), 1) << said.join("\n").toStdString();
    EXPECT_EQ(said.first(), QString::fromUtf8("Ni nameščenega tiskalnika."));

    // The PDF for mail goes to the compose form whole.
    QStringList attachments;
    QByteArray head;
    const SendEmailForm previous = set_send_email_form([&](const SendEmailRequest& request) {
        attachments = request.attachments;
        QFile pdf(request.attachments.value(0));
        if (pdf.open(QIODevice::ReadOnly)) head = pdf.read(5);
        return QString();
    });
    const QStringList said_pdf = print_companies(QString::fromUtf8("PDF datoteka"));
    set_send_email_form(previous);
    EXPECT_TRUE(said_pdf.isEmpty()) << said_pdf.join("\n").toStdString();
    ASSERT_EQ(attachments.size(), 1) << attachments.join("\n").toStdString();
    EXPECT_EQ(head, "%PDF-") << attachments.first().toStdString();
}

TEST_F(NoPrinterNoOpenerTest, OpeningAPdfSaysInSlovenianThatNoProgramOpensIt) {
    const QString path = dir_.path() + "/Seznam podjetij.pdf";
    {
        QPdfWriter writer(path);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("Seznam podjetij"));
    }
    ASSERT_TRUE(QFileInfo(path).size() > 0);
    const DesktopOpener previous = set_desktop_opener({});  // the program's own opener
    const OpenResult opened = open_with_program(path);
    set_desktop_opener(previous);
    EXPECT_FALSE(opened.ok);
    EXPECT_EQ(opened.error, QString::fromUtf8("Programa za odpiranje %1 ni bilo mogoče zagnati.").arg(path));
    EXPECT_TRUE(QFileInfo::exists(path));
}

}  // namespace
}  // namespace zeter
