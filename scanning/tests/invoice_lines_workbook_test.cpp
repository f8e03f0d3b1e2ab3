// "Izvoz v XLSX" of the e-invoice lines read back by openpyxl: "Postavke.xlsx", a file with
// a random suffix while that one is locked or has a spreadsheet program's lock file, and the
// lines grid's menu that writes into the company folder.

#include "core/state/company_state.h"
#include "core/system/open_with_program.h"
#include "scanning/einvoice_view/invoice_lines_export.h"
#include "scanning/einvoice_view/invoice_preview.h"
#include "printing/register_printing.h"
#include "testsupport/workbook_reader.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

// A UBL invoice of two lines.
QByteArray two_line_invoice() {
    auto line = [](int n, const char* id, const char* name, const char* qty) {
        return QStringLiteral("<cac:InvoiceLine><cbc:ID>%1</cbc:ID><cbc:InvoicedQuantity unitCode=\"H87\">%2"
                              "</cbc:InvoicedQuantity><cbc:LineExtensionAmount currencyID=\"EUR\">10.00"
                              "</cbc:LineExtensionAmount><cac:Item><cbc:Name>%3</cbc:Name><cac:SellersItemIdentification>"
                              "<cbc:ID>%4</cbc:ID></cac:SellersItemIdentification></cac:Item><cac:Price>"
                              "<cbc:PriceAmount currencyID=\"EUR\">5.00</cbc:PriceAmount></cac:Price></cac:InvoiceLine>")
            .arg(n)
            .arg(QString::fromLatin1(qty), QString::fromUtf8(name), QString::fromLatin1(id));
    };
    // The payable amount of 20.00 is the sum of the two fixed line amounts of 10.00, so a third
    // line would need a new total here.
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Invoice "
                           "xmlns=\"urn:oasis:names:tc:ubl:schema:xsd:Invoice-2\" "
                           "xmlns:cac=\"urn:oasis:names:tc:ubl:schema:xsd:CommonAggregateComponents-2\" "
                           "xmlns:cbc=\"urn:oasis:names:tc:ubl:schema:xsd:CommonBasicComponents-2\">"
                           "<cbc:ID>R-9</cbc:ID><cbc:IssueDate>2026-03-05</cbc:IssueDate>"
                           "<cac:AccountingSupplierParty><cac:Party><cac:PartyName><cbc:Name>Dobavitelj d.o.o."
                           "</cbc:Name></cac:PartyName></cac:Party></cac:AccountingSupplierParty>"
                           "<cac:LegalMonetaryTotal><cbc:PayableAmount currencyID=\"EUR\">20.00</cbc:PayableAmount>"
                           "</cac:LegalMonetaryTotal>") +
            line(1, "ART-1", "Radirka", "2") + line(2, "ART-2", "Šilček", "3") + QStringLiteral("</Invoice>"))
        .toUtf8();
}

// Every cell text of the workbook's first sheet, joined per row.
QStringList sheet_lines(const QJsonObject& workbook) {
    QStringList out;
    // The bar keeps neighbouring cells apart, so a text search cannot match across the border of
    // two cells.
    for (const QStringList& row : zeter::test::sheet_rows(workbook["sheets"].toArray().at(0).toObject()))
        out << row.join("|");
    return out;
}

TEST(InvoiceLinesWorkbook, OpenpyxlReadsTheLinesAndABusyFileGetsARandomName) {
    register_printing();
    QList<QUrl> opened;
    // The replacement keeps the export from starting a desktop program and reports success to it.
    // It holds a reference to the local list, so the previous opener has to be back in place
    // before that list goes away.
    const DesktopOpener previous = set_desktop_opener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    QTemporaryDir folder;
    TInvoicePreview preview;
    ASSERT_TRUE(preview.FillInvoicePreview(two_line_invoice()));
    QString first;
    ASSERT_TRUE(export_invoice_lines(preview, &first, folder.path()));
    EXPECT_EQ(first, folder.filePath("Postavke.xlsx"));
    {
        READ_WORKBOOK_OR_SKIP(book, first);
        const QString all = sheet_lines(book).join("\n");
        EXPECT_TRUE(all.contains("ART-1")) << all.toStdString();
        EXPECT_TRUE(all.contains("Šilček")) << all.toStdString();
        EXPECT_LT(all.indexOf("Radirka"), all.indexOf("Šilček"));
    }

    // The first file locked by its program: a new name beside it, the locked one untouched.
    const QByteArray before = [&] {
        // Taken before the lock is set, these bytes are the reference for the later check that the
        // second export wrote nothing into the first file.
        QFile f(first);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // A flock lock belongs to one opening of the file, so a second opening in this same process
    // meets it just as another program's would. LOCK_NB makes a lock that cannot be had fail at
    // once instead of hanging the test.
    const int fd = ::open(QFile::encodeName(first).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    QString busy;
    // The descriptor must stay open during this call, since closing it gives the lock up.
    ASSERT_TRUE(export_invoice_lines(preview, &busy, folder.path()));
    ::close(fd);
    EXPECT_NE(busy, first);
    // The space after the word matters: the plain "Postavke.xlsx" would not pass.
    EXPECT_TRUE(QFileInfo(busy).fileName().startsWith("Postavke ")) << busy.toStdString();
    EXPECT_EQ(QFileInfo(busy).dir(), QDir(folder.path()));
    {
        READ_WORKBOOK_OR_SKIP(book, busy);
        EXPECT_TRUE(sheet_lines(book).join("\n").contains("ART-2"));
    }
    QFile kept(first);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), before);

    // A spreadsheet program's lock file beside it has the same effect.
    QFile lock(folder.filePath(".~lock.Postavke.xlsx#"));
    // The flock is gone by now, so this empty file, by its name alone, is what makes
    // "Postavke.xlsx" count as busy.
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    QString beside;
    ASSERT_TRUE(export_invoice_lines(preview, &beside, folder.path()));
    EXPECT_NE(beside, first);
    // The file of the second export still exists, and the third must not reuse its name.
    EXPECT_NE(beside, busy);

    // The lines grid's menu writes into the company folder.
    QTemporaryDir company;
    // The company state is shared by the whole process, so its folder is kept here and put back at
    // the end for the tests that follow.
    const QString folder_before = current_company().direktorij;
    current_company().direktorij = company.path();
    // The action is looked up by its object name among the grid's children, so renaming it in the
    // form breaks this test.
    QAction* menu = preview.tvDat->findChild<QAction*>("IzvozvXLSX1");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->text(), "Izvoz v XLSX");
    menu->trigger();
    EXPECT_TRUE(QFileInfo::exists(QDir(company.path()).filePath("Postavke.xlsx")));
    // One opening for each successful export: the plain file, the one beside the locked file, the
    // one beside the lock file, and the menu's.
    EXPECT_EQ(opened.size(), 4);
    current_company().direktorij = folder_before;
    set_desktop_opener(previous);
}

}  // namespace
}  // namespace zeter::scanning
