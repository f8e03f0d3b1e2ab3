#pragma once
// The rows of the demo companies: fixed texts and numbers made from them by arithmetic,
// the same on every run (no clock, no random values).

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

namespace zeter {

struct DemoCompany {
    int number;
    const char* name;
    const char* tax_number;           // passes the tax-number check
    const char* registration_number;  // matična številka
    bool full;                        // also attachments, documents and a past year
};

const std::vector<DemoCompany>& demo_companies();

// The business year of the demo data and the past year of the companies marked full.
constexpr int kDemoYear = 2026;
constexpr int kDemoPastYear = 2025;

struct DemoRow {
    QString table;
    std::vector<std::pair<QString, QVariant>> values;  // column, value (invalid = NULL)
};

// The data database of a company for its business year (kDemoYear, or kDemoPastYear for
// the past year's database).
std::vector<DemoRow> demo_data_rows(const DemoCompany& company, int year);
// The attachments database (documents linked to invoices and partners) or the documents
// database (scanned mail) of a company.
std::vector<DemoRow> demo_document_rows(const DemoCompany& company, bool attachments);

// The register's users (firme.fdb): the companies' users ADMIN, ANA and MARKO with their
// rights in both shared schemes, so that both administrations open on real rows.
std::vector<DemoRow> demo_register_user_rows();

// A one-page PDF (A4) showing one line of text: a demo scanned page.
QByteArray demo_pdf_page(const QString& line);

// A domestic bank account (15 digits, remainder 1 modulo 97) in its IBAN layout
// "SI56 BBBB BAAA AAAA ACC" for a bank code of 5 digits and an account number of 8.
QString demo_bank_account(int bank, int account);

}  // namespace zeter
