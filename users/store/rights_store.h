#pragma once
// The users and rights of the shared-password scheme in the companies database:
// UPORABNIK_PODATKI (one row per user) and UPORABNIK_PRAVICE (one row per user, company
// and program), as the business programs read them at login. Every statement runs on a
// named connection with its values bound as parameters.

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zeter {

// The administration's own connection to the companies database.
inline constexpr char kRightsConnection[] = "BAZA_FIRME_X2";

// Column limits of the two tables; longer texts are refused before any statement runs.
inline constexpr int kUserNameLength = 20;
inline constexpr int kProgramCodeLength = 10;
inline constexpr int kMenusReadLength = 2000;
inline constexpr int kNotesReadLength = 6000;
inline constexpr int kPrintoutsReadLength = 2000;

struct RecFirme {
    int Sifra = 0;
    QString Naziv;
};

struct UserRecord {
    QString naziv;
    QString win_user;
    QString ime;
    QString priimek;
    QString gsm;
    QString email;
    QString geslo;  // the stored hash
    bool obv_spr_gesla = false;
    QDate dat_spr_gesla;  // null when none is stored
    bool neaktiven = false;
};

// One rights row as the administration reads it: MENUJI upper-cased ("+0" when blank),
// OPOMBE upper-cased, the long texts cut at their read lengths.
struct RightRow {
    qint64 auto_id = 0;
    int firma = 0;
    QString naziv;
    QString ime_programa;  // as stored
    QString menuji;
    QString opombe;
    int sifra_sql_stavka = 0;
    QString dovoljeni_izpisi;
    bool opombe_cut = false;  // the stored notes are longer than the part read
    QString firma_naziv;      // the company's name, where the statement joins it
};

// The columns one write of a right carries; absent ones are left as they are.
struct RightColumns {
    std::optional<QString> menuji;
    std::optional<QString> opombe;
    std::optional<int> sifra_sql_stavka;
    std::optional<QString> dovoljeni_izpisi;
};

// The columns one write of user data carries (NAZIV is the key).
struct UserColumns {
    std::optional<QString> win_user;
    std::optional<QString> ime;
    std::optional<QString> priimek;
    std::optional<QString> gsm;
    std::optional<QString> email;
    std::optional<bool> obv_spr_gesla;
    std::optional<bool> neaktiven;
};

// The message for a user name or column text that does not fit; empty when all fit.
QString user_name_length_error(const QString& naziv);
QString user_columns_length_error(const UserColumns& columns);
// The refusal of a mobile number that is not one (digits with blanks and + - / ( ) .,
// from 6 to 15 digits, a "+" only first) and of an e-mail address that is not one;
// empty for a good or an empty value.
QString mobile_number_error(const QString& gsm);
QString email_address_error(const QString& email);

// The refusal of menus longer than the administration reads back (the next load would
// cut them); empty when they fit. Every write of menus goes through it.
QString menus_length_error(const QString& menuji);

// Menu rights as stored: every line trimmed, empty lines dropped, joined with CR LF.
QString normalize_menu_lines(const QString& menuji);
// Lines of a multi-line text: CR LF, a lone CR and a lone LF all end a line.
QStringList text_lines(const QString& text);

// CHAR columns come padded with blanks; the padding is not part of the value.
QString without_char_padding(const QString& text);

// "select * from ZAVIZ order by SIFRA".
std::vector<RecFirme> read_company_list(const QString& connection, bool* ok = nullptr);
// The distinct IME_PROGRAMA of the rights table, as stored.
QStringList read_program_codes_in_use(const QString& connection, bool* ok = nullptr);
// "select * from UPORABNIK_PODATKI order by NAZIV".
std::vector<UserRecord> read_user_records(const QString& connection, bool* ok = nullptr);

struct RightsReadHooks {
    // Whether the company number is in the company list; rows of other companies are skipped.
    std::function<bool(int firma)> company_known;
    // Each row that is used, in read order.
    std::function<void(const RightRow& row)> use;
};

// Reads the rights of companies above 0 in one transaction, in the order company, user,
// program; a row with the same user and program (exactly) as the previous row of its
// company is deleted by its AUTO_ID and not used; rows with an empty user name are
// skipped. False when the statement or the commit failed (reported by the core library).
bool read_rights(const QString& connection, const RightsReadHooks& hooks);

// The rows a copy takes: the user's rights, narrowed to one company (above 0) and one
// program (not empty) when given, in the order company, user, program; texts as stored.
std::vector<RightRow> read_rights_to_copy(const QString& connection, const QString& naziv, int firma = 0,
                                          const QString& ime_programa = {}, bool* ok = nullptr);
// The rights of one company, in the order company, user, program; `user_condition` is
// a condition on NAZIV as the code pickers build it (" AND ..."), empty for all users.
std::vector<RightRow> read_company_rights_to_copy(const QString& connection, int firma,
                                                  const QString& user_condition = {}, bool* ok = nullptr);
// The user's rights with the names of their companies, for mailing the user's data.
std::vector<RightRow> read_user_rights_with_companies(const QString& connection, const QString& naziv,
                                                      bool* ok = nullptr);

// Deletes one duplicate rights row.
bool delete_duplicate_right(const QString& connection, qint64 auto_id, const QString& naziv,
                            const QString& ime_programa);

// The upsert of one right keyed by (NAZIV, FIRMA, IME_PROGRAMA): updates the rows found
// with the columns given, else inserts one row.
bool write_right(const QString& connection, const QString& naziv, int firma, const QString& ime_programa,
                 const RightColumns& columns);

// The upsert of the user row keyed by NAZIV.
bool write_user_data(const QString& connection, const QString& naziv, const UserColumns& columns);

// Sets GESLO to password_hash of the clear password, the change mark, the date and the
// Windows user (upper-cased and trimmed). The clear password goes nowhere else.
bool set_user_password(const QString& connection, const QString& naziv, const QString& clear_password,
                       bool must_change, const QDate& date, const QString& win_user);

// Deletes the rights of the user, narrowed to one company (above 0) and one program
// (not empty) when given; rights of companies 0 and below go with the user's others.
bool delete_rights(const QString& connection, const QString& naziv, int firma = 0,
                   const QString& ime_programa = {});

// Deletes the user's rights and then the user row, in one transaction.
bool delete_user(const QString& connection, const QString& naziv);

}  // namespace zeter
