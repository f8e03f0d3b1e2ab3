#pragma once
// A company whose database holds the document store (dialect 1, WIN1250), with a
// recorder for the boxes the store shows.

#include "core/state/table_definitions.h"
#include "testsupport/company_database.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace zeter::scanning::test {

// A generous bound for waiting on a state.
inline constexpr int kWait = 20000;

class StoreDatabase {
public:
    explicit StoreDatabase(bool create_store = true);
    ~StoreDatabase();

    zeter::test::TempDatabase& db() { return db_; }
    zeter::test::RecordingUserInteraction& ui() { return ui_.ui(); }
    QString folder() const { return db_.folder(); }

    // The first column of the first row (invalid without rows).
    QVariant scalar(const QString& sql);
    int count(const QString& table, const QString& where = {});
    void exec(const QString& sql) { db_.exec(sql); }
    // A file in the test's folder.
    QString write_file(const QString& name, const QByteArray& bytes);

private:
    zeter::test::TempDatabase db_;
    TDatoteke defs_;
    std::unique_ptr<zeter::test::CompanyDatabaseGuard> company_;
    zeter::test::RecordingUiGuard ui_;
};

// The company's LOGDAT table (mail sends and cloud logins write it), once.
void create_logdat_table(StoreDatabase& s);

// A PDF with the given page texts, written by QPdfWriter.
QByteArray make_pdf(const QStringList& page_texts);
// The text of each page of a PDF, trimmed; "<unreadable>" for what Poppler cannot open.
QStringList pdf_texts(const QByteArray& pdf);

// A document code "X" with its six digits and their check digit.
QString x_code(const QString& six);

}  // namespace zeter::scanning::test
