#pragma once
// The advanced search of a code list: one search (up to three conditions with a from-
// and a to-value, two joining operators, three sort fields), the SQL condition and order
// built from it, or their display form with Slovenian words, and the saved searches of
// table NaprednoIskanje. Field names come only from the table's definition (plain
// identifiers); values reach the SQL only as quoted literals, typed by the field.

#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>

namespace zeter {

inline const QString kNoField = QStringLiteral("----------");

struct rec_sifrant_iskanje {
    int auto_id = -1;
    QString naziv_iskanja, ime_programa, ime_sifranta;
    QString polje1, polje1_vr1, polje1_vr2;
    QString polje2, polje2_vr1, polje2_vr2;
    QString polje3, polje3_vr1, polje3_vr2;
    int operator_p1 = 0, operator_p2 = 0, operator_p3 = 0;
    bool upostevaj_p1 = false, upostevaj_p2 = false, upostevaj_p3 = false;
    int operator_p1_p2 = 0, operator_p2_p3 = 0;
    QString sort_polje1, sort_polje2, sort_polje3;
    int sort_nacin1 = 0, sort_nacin2 = 0, sort_nacin3 = 0;
    bool privzeto_iskanje = false;
    QString hitra_tipka;
    QChar tip_polje1, tip_polje2, tip_polje3;
    QString sql_pogoj, sql_order, mem_tbl_index;
};

// A value that does not fit its field: condition 1..3, value 1 (from) or 2 (to).
struct SearchValueError {
    int condition = 0;
    int value = 0;
    QString message;
};

// Builds sql_pogoj, sql_order and mem_tbl_index (cleared first); display gives the form
// with Slovenian words for the condition window. code_field is the code list's code
// field (the fourth sort key). Values of 'I' fields must be whole numbers, of 'N' and
// 'R' fields Slovenian numbers ("2.512.123,50", written with a point), of 'D' fields
// dates (DD.MM.YYYY); the first one that is not gives the error and no condition.
std::optional<SearchValueError> sestavi_sql_iskanja(rec_sifrant_iskanje& eni, bool display, const QString& code_field);

// "1234,30" / "2.512.123,50" / "-5" as "1234.30" / "2512123.50" / "-5"; none when it is
// not such a number.
std::optional<QString> slovenian_number(const QString& text);

// ---- NaprednoIskanje ----------------------------------------------------------------
inline const QString kSearchTable = QStringLiteral("NaprednoIskanje");
bool saved_searches_available();
// The saved search by number (id >= 0), else by hot key, else the default one (lowest
// number), else the one with the highest number; none when there is none.
std::optional<rec_sifrant_iskanje> read_saved_search(const QString& program, const QString& code_list, QChar tipka,
                                                     int id);
// Writes the search: a new row (its number from the database) when auto_id is below 0
// or its row is gone, else its row. The number written, -1 when writing failed.
int write_saved_search(const rec_sifrant_iskanje& eni);
bool delete_saved_search(int auto_id);

}  // namespace zeter
