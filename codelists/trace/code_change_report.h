#pragma once
// The code-change report "Sledljivost podatkov (Šifranti)": the LOGDAT_SIFRANT rows of one
// code list (for a cell, a record or the whole table), with the partners' bank-account
// log LOGDAT_PARTNER_ZR added for the partner list when the company database has it.

#include "core/text/date_text.h"

#include <QChar>
#include <QString>

namespace zeter {

class PForm;
struct Trec_sifrant;
namespace db {
class Dataset;
}

// The report's parameters as the dialog leaves them.
struct CodeChangeFilter {
    QString table;          // upper case, without schema
    QString field;          // empty: every field
    QString user;           // empty: every user
    int user_id = 0;        // 0: every user id
    bool all_programs = false;
    QString program;        // the running program, used while all_programs is off
    DateValue date_from = 0, date_to = 0;
    QString code_from, code_to;
    int operation = 0;      // 0 all, 1 new, 2 change, 3 delete
    int ordering = 0;       // 0 date; 1 code; 2 user; 3 user and code
};

// The WHERE text of the log (" WHERE ..." or empty). The bank-account log gets the same
// parts without the table, its partner column SIFRA in place of the code column.
QString code_change_condition(const CodeChangeFilter& filter, QChar code_type, bool bank_account_log);
// The whole statement; with_bank_accounts appends the partner bank-account log.
QString code_change_statement(const CodeChangeFilter& filter, QChar code_type, bool with_bank_accounts);

// Old and new value of a log row: the first pair that holds something.
struct CodeChangeValues {
    QString field;  // IME_POLJA, with " (Partner-ZR)" on a bank-account row
    QString old_value, new_value;
};
CodeChangeValues code_change_values(const db::Dataset& row, bool partner_list);

// Lists the opened statement into a started report: headings, columns, rows, end.
void list_code_changes(PForm& report, db::Dataset& rows, const Trec_sifrant& descriptor,
                       const CodeChangeFilter& filter);

// Asks for the parameters, reads the log and prints it; each argument may be empty.
void code_change_report(const QString& table, const QString& field, const QString& code);

}  // namespace zeter
