#pragma once
// The filter entries of the code lists: the registry operations that add, set and clear
// them, the loader of the saved filters (table FILTRI_NA_SIFRANTIH), the check of a
// free SQL condition ('T' entries, typed by users) and the page split of the filter
// dialog. Names are code-list names (schema prefix and case ignored); a list that is not
// registered makes the operations do nothing.

#include <QChar>
#include <QString>
#include <QVariant>

#include <vector>

namespace zeter {

struct Trec_sifrant;

inline constexpr const char* kFiltriTable = "FILTRI_NA_SIFRANTIH";

// Adds an entry, or updates the one with the same field and kind.
void dodaj_filter(const QString& naziv, QChar tip, const QString& polje, const QString& labela,
                  const QString& tabela_sifrant, int vrsta_filtra = 0);
// The values of the entry of that field (as given or upper-cased) and kind.
void filter_nastavi_vrednosti(const QString& naziv, const QString& polje, const QVariant& vrednost1,
                              const QVariant& vrednost2, bool tudi_nic1, bool tudi_nic2, int vrsta_filtra,
                              bool obratni_filter);
// Clears the values of the entries of the field (all for "" or "*") and kind (all for -1).
void filter_brisi_vrednosti(const QString& naziv, const QString& polje, int vrsta_filtra);
void filtriraj_ob_vstopu(const QString& naziv, bool on);
void filter_na_query(const QString& naziv, bool on);

// Why a free SQL condition is refused by its words (user_sql_text_error of a condition:
// one boolean expression that moves no sequence and sets nothing); empty when accepted.
QString text_filter_error(const QString& text);
// The same with the catalogue (no procedure or PSQL function), then the server's verdict
// on the condition over the table (it runs it with no rows, in a read-only transaction);
// empty when accepted, else the reason. Nothing is shown.
QString text_filter_server_error(const QString& table, const QString& text, const QString& connection = {});

// The SQL condition of the list's entries (GetFilter, SQL form), the users' 'T'
// conditions among them checked as above and the whole condition by the server on the
// table: a refused one gives no condition and its reason in `reason`.
QString checked_filter_condition(const Trec_sifrant& descriptor, bool vse_filtre, const QString& table,
                                 const QString& connection, QString* reason);
// The message that a refused condition leaves the rows unfiltered.
QString unusable_filter_message(const QString& reason);
// The message that saved filters were left out when they were loaded.
QString unusable_saved_filter_message(const QString& reason);

// Reads the saved filters that apply to this program, workstation and user into the
// registry: the list's kind-0 entries and switches are replaced. Rows are read for
// everybody, then the workstation, then the user (later wins), each by SIFRA. A row whose
// field (other than a 'T' row's) is not a column of the table is left out, and one message
// names those left out. Without the table nothing changes; false when it could not be read.
bool load_code_list_filters(const QString& ime_sifranta);
// load_code_list_filters the first time in a run (a browse form of the list opens).
void load_code_list_filters_once(const QString& ime_sifranta);

// The list of saved filters of the code list (modal).
void edit_code_list_filters(const QString& ime_sifranta);

// The positions (from 0) at which the filter dialog starts a page, for n entries: none
// below 10, else p = (n + 7) div 8 pages of k = n div p entries (+1 when n mod p <> 0).
std::vector<int> filter_dialog_page_starts(int n);

// The owner columns of this run: the workstation and user names cut to 20 characters.
QString filter_station();
QString filter_user();
QString filter_program();

}  // namespace zeter
