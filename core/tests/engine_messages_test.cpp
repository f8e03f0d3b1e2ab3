// The engine's English errors reach a box under our Slovenian sentence: real failures of
// the client library (a server that does not answer, a missing file) and the texts the
// engine gives for the other cases.
#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/engine_messages.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter::db {
namespace {

QString open_error(const QString& database) {
    Connection c(QStringLiteral("ENGINE_MESSAGE_TEST"));
    c.definition().set_param(QStringLiteral("DATABASE"), database);
    c.definition().set_param(QStringLiteral("PASSWORD"), QStringLiteral("x"));
    try {
        c.open();
    } catch (const DbException& e) {
        return e.message();
    }
    c.close();
    return {};
}

TEST(EngineMessages, RealFailuresOfTheClientGetOurSentenceAndKeepTheirText) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        QString database;
        const char* sentence;
    } cases[] = {
        // Port 1 of the loopback: nothing listens there.
        {QStringLiteral("127.0.0.1/1:") + dir.filePath("baza.fdb"),
         "Povezava s podatkovnim strežnikom ni uspela: strežnik ni dosegljiv."},
        {dir.filePath("manjka.fdb"), "Datoteke podatkovne baze ni mogoče odpreti."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.database.toStdString());
        const QString engine = open_error(c.database);
        ASSERT_FALSE(engine.isEmpty());
        EXPECT_EQ(engine_error_sentence(engine), QString::fromUtf8(c.sentence)) << engine.toStdString();
        const QString shown = engine_error_text(engine);
        EXPECT_TRUE(shown.startsWith(QString::fromUtf8(c.sentence) + "\r\n\r\nSporočilo strežnika: "))
            << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(engine.trimmed())) << "the engine's text stays as the detail";
    }
}

TEST(EngineMessages, TextsOfTheOtherCasesAndUnknownOnes) {
    const struct {
        const char* engine;
        const char* sentence;
    } cases[] = {
        {"operation was cancelled", "Operacija na podatkovni bazi je bila prekinjena."},
        {"Error reading data from the connection.", "Povezava s podatkovnim strežnikom je bila prekinjena."},
        {"Your user name and password are not defined. Ask your database administrator to set up a Firebird login.",
         "Uporabniško ime ali geslo za podatkovni strežnik ni pravilno."},
        {"deadlock\nupdate conflicts with concurrent update", "Podatke trenutno spreminja drug uporabnik (konflikt zaklepanja)."},
        {"violation of PRIMARY or UNIQUE KEY constraint \"PK_SM\" on table \"SM\"", "Zapis s tem ključem že obstaja."},
        {"Dynamic SQL Error\nSQL error code = -204\nTable unknown\nXYZ", "Tabela v podatkovni bazi ne obstaja."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine_error_sentence(QString::fromLatin1(c.engine)), QString::fromUtf8(c.sentence)) << c.engine;
    // A text we do not know still gets a sentence of ours above it; nothing stays nothing.
    EXPECT_EQ(engine_error_sentence("something new"), QString());
    EXPECT_EQ(engine_error_text("something new"),
              QString::fromUtf8("Napaka podatkovnega strežnika.\r\n\r\nSporočilo strežnika: something new"));
    EXPECT_EQ(engine_error_text("  "), QString());
}

}  // namespace
}  // namespace zeter::db
