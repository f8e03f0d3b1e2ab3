// Postal codes: the lookup of a typed postal field, the reading of the post's XML list and
// its all-or-nothing import, the download from a loopback HTTPS server, the post's page.
#include "sifrant_fixture.h"

#include "codelists/postal/postal_import.h"
#include "codelists/postal/vp_posta.h"
#include "core/settings/settings.h"
#include "core/system/open_with_program.h"
#include "core/text/win1250.h"
#include "testsupport/https_server.h"
#include "testsupport/test_certificates.h"
#include "versions/kso_client.h"

#include <QBuffer>

#include <httplib.h>

namespace zeter::test {
namespace {

QByteArray document(const QString& rows, const QString& declaration = "<?xml version=\"1.0\" encoding=\"windows-1250\"?>") {
    return to_win1250(declaration + "<POSTEVSE>" + rows + "</POSTEVSE>");
}

QString row(const QString& id, const QString& short_name, const QString& long_name) {
    return "<DataRow><PostaId> " + id + " </PostaId><NazivPosteKratki>" + short_name +
           "</NazivPosteKratki><NazivPosteDolgi>" + long_name + "</NazivPosteDolgi></DataRow>";
}

class PostalCodes : public SifrantFixture {
protected:
    PostalCodes() {
        db_.exec("CREATE TABLE MXS_POSTA (SIFRA CHAR(10) NOT NULL PRIMARY KEY, NAZIV CHAR(40), VELIKI_UPORABNIKI "
                 "CHAR(40), PROSTO_I1 INTEGER, PROSTO_I2 INTEGER, PROSTO_C1 VARCHAR(80), PROSTO_C2 VARCHAR(80))");
        db_.exec("INSERT INTO MXS_POSTA (SIFRA, NAZIV, PROSTO_I1) VALUES ('1000', 'Ljubljana', 7)");
        db_.exec("INSERT INTO MXS_POSTA (SIFRA, NAZIV) VALUES ('2000', 'Maribor')");
        db_.exec("INSERT INTO MXS_POSTA (SIFRA, NAZIV) VALUES ('4000', 'Kranj')");
        db_.exec(QString::fromUtf8("INSERT INTO MXS_POSTA (SIFRA, NAZIV) VALUES ('8000', 'Novo mesto')"));
        db_.exec(QString::fromUtf8("INSERT INTO MXS_POSTA (SIFRA, NAZIV) VALUES ('9000', 'Murska Sobota')"));
    }
    QStringList rows() {
        return column("SELECT TRIM(SIFRA) || '|' || TRIM(NAZIV) || '|' || COALESCE(TRIM(VELIKI_UPORABNIKI), '-') || "
                      "'|' || COALESCE(PROSTO_I1, -1) FROM MXS_POSTA ORDER BY SIFRA");
    }
    PostalImportResult import(const QByteArray& bytes) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        std::vector<PostOffice> offices;
        PostalImportResult r;
        if (!read_post_offices(&buffer, offices, &r.error)) return r;
        return import_post_offices(offices);
    }
};

TEST_F(PostalCodes, TheLookupTurnsACodeOrANameIntoCodeAndName) {
    struct Case {
        const char* typed;
        int max;
        const char* result;
    };
    for (const Case& c : std::vector<Case>{{"1000", 30, "1000 Ljubljana"},
                                           {" 2000 ", 30, "2000 Maribor"},
                                           {"kra", 30, "4000 Kranj"},
                                           {"MUR", 30, "9000 Murska Sobota"},
                                           {"m", 30, "2000 Maribor"},
                                           {"9000", 8, "9000 Mur"},
                                           {"5555", 30, "5555"},
                                           {"O'Brien", 30, "O'Brien"},
                                           {"", 30, ""}})
        EXPECT_EQ(lookup_postal_code(c.typed, c.max), c.result) << c.typed;
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(PostalCodes, ChoosingPositionsTheListAndReturnsTheChoice) {
    ModalDriver driver;
    QString current;
    driver.then([&](QWidget* w) {
        auto* form = qobject_cast<Tvf_posta*>(w);
        ASSERT_NE(form, nullptr);
        current = form->current_code();
        press(w, Qt::Key_Return);
    });
    bool chosen = false;
    EXPECT_EQ(choose_postal_code_with_flag("3000 Celje", chosen, 30), "4000 Kranj");
    EXPECT_TRUE(chosen);
    EXPECT_EQ(current, "4000");
    driver.then([](QWidget* w) { press(w, Qt::Key_Escape); });
    EXPECT_EQ(choose_postal_code_with_flag("Novo", chosen, 30), "Novo");
    EXPECT_FALSE(chosen);
    EXPECT_EQ(driver.played(), 2);
}

TEST_F(PostalCodes, TheImportUpdatesAddsAndRejectsInOneTransaction) {
    const QString long_name = QString::fromUtf8("Ljubljana - veliki uporabnik z zelo dolgim imenom");
    const PostalImportResult r =
        import(document(row("1000", "Ljubljana", long_name) + row("1234", QString::fromUtf8("Škofljica"),
                                                                  QString::fromUtf8("Škofljica")) +
                        row("12345678901", "Predolga", "Predolga") + row("", "Prazna", "Prazna")));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(r.rejected, 2);
    EXPECT_EQ(rows(), (QStringList{"1000|Ljubljana|" + long_name.left(40) + "|7",
                                   QString::fromUtf8("1234|Škofljica|Škofljica|0"), "2000|Maribor|-|-1",
                                   "4000|Kranj|-|-1", "8000|Novo mesto|-|-1", "9000|Murska Sobota|-|-1"}));
    // A second run keeps one row per code.
    ASSERT_TRUE(import(document(row("1234", "Skofljica", "Skofljica"))).ok);
    EXPECT_EQ(count("SELECT COUNT(*) FROM MXS_POSTA WHERE SIFRA = '1234'"), 1);
    EXPECT_EQ(column("SELECT TRIM(NAZIV) FROM MXS_POSTA WHERE SIFRA = '1234'"), QStringList{"Skofljica"});
}

TEST_F(PostalCodes, BadDocumentsAreRefusedAndTheTableStays) {
    const QStringList before = rows();
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const std::vector<Case> cases{
        {"broken", document(row("3000", "Celje", "Celje")).replace("</DataRow>", "</Data>")},
        {"truncated", document(row("3000", "Celje", "Celje")).left(90)},
        {"entities", "<?xml version=\"1.0\"?><!DOCTYPE POSTEVSE [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                     "\"&a;&a;&a;&a;&a;&a;&a;&a;\">]><POSTEVSE><DataRow><PostaId>3000</PostaId><NazivPosteKratki>&b;"
                     "</NazivPosteKratki><NazivPosteDolgi>&b;</NazivPosteDolgi></DataRow></POSTEVSE>"},
        {"another root", to_win1250("<?xml version=\"1.0\"?><SEZNAM>" + row("3000", "Celje", "Celje") + "</SEZNAM>")},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        const PostalImportResult r = import(c.bytes);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_FALSE(r.error.isEmpty()) << c.what;
        EXPECT_EQ(rows(), before) << c.what;
    }
    // A failing write after good rows rolls them back too.
    db_.exec("CREATE EXCEPTION E_POSTA 'posta refused'");
    db_.exec("CREATE TRIGGER T_POSTA FOR MXS_POSTA BEFORE INSERT AS BEGIN IF (NEW.SIFRA = '6000') THEN EXCEPTION "
             "E_POSTA; END");
    const PostalImportResult r = import(document(row("1000", "Ljubljana", "Ljubljana center") +
                                                 row("5000", "Nova Gorica", "Nova Gorica") +
                                                 row("6000", "Koper", "Koper")));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("posta refused")) << r.error.toStdString();
    EXPECT_EQ(rows(), before);
}

TEST_F(PostalCodes, AWindows1250FileIsReadAsDeclared) {
    QBuffer buffer;
    buffer.setData(document(row("3000", QString::fromUtf8("Črnomelj"), QString::fromUtf8("Črnomelj - Šentjur"))));
    buffer.open(QIODevice::ReadOnly);
    std::vector<PostOffice> offices;
    QString error;
    ASSERT_TRUE(read_post_offices(&buffer, offices, &error)) << error.toStdString();
    ASSERT_EQ(offices.size(), 1u);
    EXPECT_EQ(offices[0].id, "3000");
    EXPECT_EQ(offices[0].long_name, QString::fromUtf8("Črnomelj - Šentjur"));
}

TEST_F(PostalCodes, TheDownloadFetchesImportsAndRemovesTheFile) {
    QTemporaryDir certs;
    TestCertificateAuthority ca(certs.path());
    HttpsLoopbackServer server(ca.issue_server("posta", {"localhost", "127.0.0.1"}));
    const std::string body = document(row("3000", "Celje", "Celje")).toStdString();
    int requests = 0;
    server.server().Get("/datoteke/PostneSt.xml", [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.set_content(body, "application/xml");
    });
    server.start();
    versions::set_kso_ca_file(ca.ca_file());
    write_setting("Posta", "Streznik", server.url("/"));
    Tvf_posta form;
    EXPECT_TRUE(form.btnPrenosClick());
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(column("SELECT TRIM(NAZIV) FROM MXS_POSTA WHERE SIFRA = '3000'"), QStringList{"Celje"});
    EXPECT_TRUE(ui_->last_message().text.contains("Prenesenih zapisov: 1"));
    // A missing file on the server: the failure box, the table untouched.
    write_setting("Posta", "Streznik", server.url("/nic/"));
    EXPECT_FALSE(form.btnPrenosClick());
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Prenos XML datoteke NI uspel.");
    // Plain http to another host is refused before anything is fetched.
    write_setting("Posta", "Streznik", "http://example.invalid/");
    EXPECT_FALSE(form.btnPrenosClick());
    versions::set_kso_ca_file({});
    server.stop();
}

TEST_F(PostalCodes, ThePostsPageKeepsItsKeyOutOfSightWithoutOne) {
    std::vector<QUrl> opened;
    DesktopOpener previous = set_desktop_opener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(open_post_code_page());
    write_setting("Posta", "SpletnaStranUid", "uporabnik");
    write_setting("Posta", "SpletnaStranKljuc", "AB12CD34");
    EXPECT_TRUE(open_post_code_page());
    set_desktop_opener(previous);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].toString(), "https://www.posta.si");
    EXPECT_EQ(opened[1].toString(),
              "https://www.posta.si/CrxWebService/CrnService.aspx?Uid=uporabnik&Key=AB12CD34&Method=PosteVse");
}

}  // namespace
}  // namespace zeter::test
