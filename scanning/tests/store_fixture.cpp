/*
 * Sets up the database and PDF material that the scanning tests work on. The constructor opens a
 * company on a temporary database, fills in the current company, resets the connection and counter
 * kept outside the object, and then creates the document store if asked; the query helpers run on
 * that same database. A failed store creation or file write is recorded with ADD_FAILURE, so the
 * test goes on but is marked failed. make_pdf and pdf_texts form a round trip: one draws a text
 * per page, the other reads it back.
 */
#include "scanning/tests/store_fixture.h"

#include "core/db/query.h"
#include "core/identity/check_digit.h"
#include "core/state/company_state.h"
#include "scanning/store/document_store.h"
#include "scanning/store/document_store_ddl.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>

#include <poppler-qt6.h>

#include <gtest/gtest.h>

namespace zeter::scanning::test {

StoreDatabase::StoreDatabase(bool create_store) : db_(1) {
    company_ = std::make_unique<zeter::test::CompanyDatabaseGuard>(db_, defs_);
    current_company().ime_programa = QStringLiteral("TQ");
    current_company().DatotekeImeProg = QStringLiteral("TQ");
    current_company().user = QStringLiteral("ANA");
    current_company().user_id = -1;
    set_documents_connection({});
    set_running_order_counter(0);
    if (create_store) {
        QString error;
        if (!create_document_store({}, &error)) ADD_FAILURE() << error.toStdString();
    }
}

// Runs before the members are destroyed, so the documents connection is reset while db_ still
// exists.
StoreDatabase::~StoreDatabase() { set_documents_connection({}); }

QVariant StoreDatabase::scalar(const QString& sql) {
    auto q = db_.query(sql);
    if (q->is_empty()) return {};
    return q->value(0);
}

int StoreDatabase::count(const QString& table, const QString& where) {
    return scalar("select count(*) from " + table + (where.isEmpty() ? QString() : " where " + where)).toInt();
}

QString StoreDatabase::write_file(const QString& name, const QByteArray& bytes) {
    const QString path = db_.folder() + "/" + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) ADD_FAILURE() << "cannot write " << name.toStdString();
    return path;
}

QByteArray make_pdf(const QStringList& page_texts) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block destroys the painter and then the writer, in reverse order of
        // declaration, so the PDF is complete in bytes before it is returned.
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        QPainter painter(&writer);
        for (qsizetype i = 0; i < page_texts.size(); ++i) {
            if (i > 0) writer.newPage();
            painter.setFont(QFont(QStringLiteral("Liberation Sans"), 14));
            painter.drawText(QPointF(72, 100), page_texts[i]);
        }
    }
    return bytes;
}

void create_logdat_table(StoreDatabase& s) {
    // Unquoted names are stored in upper case, so the system table is asked for LOGDAT in
    // capitals.
    if (s.count("RDB$RELATIONS", "RDB$RELATION_NAME='LOGDAT'") == 0)
        s.exec("CREATE TABLE LOGDAT (AUTO_ID INTEGER, IME_PROGRAMA VARCHAR(10), UPORABNIK VARCHAR(20), "
               "ID_UPORABNIK INTEGER, KDAJ TIMESTAMP, OPRAVILO VARCHAR(10), PODOPRAVILO VARCHAR(10), "
               "SIFRA VARCHAR(20), OPIS VARCHAR(80), POSTAJA VARCHAR(20), OPIS2 BLOB SUB_TYPE 1)");
}

QStringList pdf_texts(const QByteArray& pdf) {
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(pdf);
    QStringList out;
    if (!doc) return {"<unreadable>"};
    // Poppler passes ownership of the page to the caller; the empty rectangle asks for the text of
    // the whole page.
    for (int i = 0; i < doc->numPages(); ++i) out << std::unique_ptr<Poppler::Page>(doc->page(i))->text({}).trimmed();
    return out;
}

QString x_code(const QString& six) { return "X" + six + QString::number(modulo11_check_digit(six)); }

}  // namespace zeter::scanning::test
