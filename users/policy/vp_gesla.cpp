/*
 * Reads, applies and edits the password rules stored as five database parameters.
 * load_password_policy fills a TRecParamGesla with defaults and limits applied; check_new_password
 * then measures a password against that record, taking its rating from password_strength.
 * edit_password_policy loads the same record, lets the user change local copies, has
 * policy_values_error check them and stores the five values in one transaction. Given no
 * connection name, it opens a connection of its own first and closes it on both of its returns.
 */
#include "users/policy/vp_gesla.h"

#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/db/db_error.h"
#include "core/files/unique_names.h"
#include "core/paths/database_names.h"
#include "core/sql/explicit_transactions.h"
#include "core/startup/company_databases.h"
#include "core/ui/messages.h"
#include "paramdialog/ekran/form_ekran.h"
#include "schema/companies/named_parameters.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace zeter {

namespace {

const char kMinDolzina[] = "MQ_GESLA_MIN_DOLZINA";
const char kKompleksnost[] = "MQ_GESLA_KOMPLEKSNOST";
const char kSpreminjanje[] = "MQ_GESLA_SPREMINJANJE";
const char kMaxStarost[] = "MQ_GESLA_MAX_STAROST";
const char kMaxErrVnosov[] = "MQ_GESLA_MAX_ERR_VNOSOV";

// Text that is not a whole number, empty text included, gives default_value; " 12 " is trimmed and
// gives 12.
int param_int(const char* name, const QString& connection, int default_value) {
    bool ok = false;
    const int v = read_db_param(QLatin1String(name), connection).trimmed().toInt(&ok);
    return ok ? v : default_value;
}

enum class Group { Letter, Digit, Other };

// Each character above code 64 is a letter here, so Č counts as one and so does '_' (95). '-' (45)
// and '@' (64) fall into Other.
Group group_of(QChar c) {
    if (c.unicode() > 64) return Group::Letter;
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return Group::Digit;
    return Group::Other;
}

}  // namespace

// The position in the list is the value of kompleksnost, 0 to 3, so the order must not change.
const QStringList& password_class_captions() {
    static const QStringList captions{QStringLiteral("nezahtevno geslo"), QStringLiteral("manj zahtevno geslo"),
                                      QStringLiteral("srednje zahtevno geslo"),
                                      QStringLiteral("zelo zahtevno geslo")};
    return captions;
}

// Missing or unreadable parameters take the default given in each call. The raised minimum length
// stays in the record, while the age and the error count are also written back when they are out
// of range.
void load_password_policy(TRecParamGesla& policy, const QString& connection_name) {
    policy.min_dolzina = param_int(kMinDolzina, connection_name, 2);
    policy.kompleksnost = param_int(kKompleksnost, connection_name, 0);
    policy.skupna_gesla = true;
    // The class sets a lower limit for the length: 6 for classes 1 and 2, 8 for class 3, else 2. A
    // stored 4 with class 2 becomes 6, while a stored 10 stays 10.
    const int floor = (policy.kompleksnost == 1 || policy.kompleksnost == 2) ? 6 : policy.kompleksnost == 3 ? 8 : 2;
    policy.min_dolzina = std::max(policy.min_dolzina, floor);
    policy.spreminjanje = param_int(kSpreminjanje, connection_name, 0) == 1;
    policy.max_starost = param_int(kMaxStarost, connection_name, 90);
    policy.max_err_vnosov = param_int(kMaxErrVnosov, connection_name, 10);
    if (policy.max_starost < 10) {
        policy.max_starost = 10;
        write_db_param(QLatin1String(kMaxStarost), QStringLiteral("10"), connection_name);
    }
    // A value outside 3 to 15 goes back to the default 10, not to the nearer limit: both 2 and 16
    // become 10.
    if (policy.max_err_vnosov < 3 || policy.max_err_vnosov > 15) {
        policy.max_err_vnosov = 10;
        write_db_param(QLatin1String(kMaxErrVnosov), QStringLiteral("10"), connection_name);
    }
    policy.dovoli_delo_samo_admin_user = false;
}

// Both texts are compared in upper case, so the case of letters makes no difference to the rating.
// The name checks come first and settle the result before the characters are counted.
int password_strength(const QString& user_name, const QString& password, const TRecParamGesla& policy) {
    const QString user = user_name.toUpper();
    const QString pass = password.toUpper();
    // The test for an empty name is needed because a text contains the empty string, which would
    // make a password count as holding the name.
    if (!user.isEmpty() && pass.contains(user)) return policy.kompleksnost > 0 ? -2 : 0;
    // An empty password ends here too, as it is contained in whatever name is given.
    if (user.contains(pass)) return policy.kompleksnost > 0 ? -3 : 0;
    int letters = 0;
    int digits = 0;
    int changes = 0;
    for (qsizetype i = 0; i < pass.size(); ++i) {
        const Group g = group_of(pass[i]);
        if (g == Group::Letter) ++letters;
        if (g == Group::Digit) ++digits;
        // Counts the borders between neighbouring groups: "ABC123" has one, "AB12CD" has two. A
        // sign makes borders as well, so "AB-12" also has two.
        if (i > 0 && g != group_of(pass[i - 1])) ++changes;
    }
    // "AB12CD" has 4 letters, 2 digits and 2 changes and gets 3. "ABC123" has only 1 change and
    // gets 2. "ABCDEF" has no digits and gets 1.
    if (changes >= 2 && letters >= 2 && digits >= 2) return 3;
    if (changes >= 1 && letters >= 1 && digits >= 1) return 2;
    return 1;
}

// The length is tested before the rating, so a password that is too short gets the length text
// even if it also contains the user name.
QString check_new_password(const QString& user_name, const QString& password, const TRecParamGesla& policy) {
    if (password.size() < policy.min_dolzina) {
        const QString start = QString::fromUtf8("Minimalna dolžina gesla je lahko najmanj ");
        return policy.min_dolzina == 2 ? start + QStringLiteral("dva znaka.")
                                       : start + QString::number(policy.min_dolzina) + QStringLiteral(" znakov.");
    }
    const int r = password_strength(user_name, password, policy);
    // The rating and the class share one scale. The negative ratings lie below classes 1 to 3 and
    // are refused there; with class 0 the lowest rating is 0, which passes.
    if (r >= policy.kompleksnost) return {};
    QString message;
    switch (policy.kompleksnost) {
    case 1: message = QStringLiteral("Geslo ne sme sme vsebovati ali biti vsebovano v imenu uporabnika."); break;
    case 2: message = QStringLiteral("Sestava gesla ne ustreza srednji zahtevnosti gesla."); break;
    case 3: message = QStringLiteral("Sestava gesla ne ustreza sestavi zelo zahtevnega gesla."); break;
    default: break;
    }
    // The class text alone does not tell that the name was the cause, so -3 and -2 add it on a
    // second line.
    if (r == -3) message += QStringLiteral("\r\n(Geslo vsebovano v imenu uporabnika)");
    if (r == -2) message += QStringLiteral("\r\n(Geslo vsebuje ime uporabnika)");
    return message;
}

// The object is created before the first step that can throw, so the caller can read its name even
// when opening failed. The random part of the name keeps two such connections apart.
void open_policy_register_connection(std::unique_ptr<db::Connection>& connection) {
    connection = std::make_unique<db::Connection>(QStringLiteral("BAZA_FIRME_X2_") + random_unique_name());
    try {
        CompanyDatabaseRequest r;
        r.company = 0;
        r.file_name = database_file_name(QStringLiteral("firme.fdb"), 0, 0);
        open_company_database(*connection, r);
        connection->definition().login_prompt = false;
        connection->open();
    } catch (const db::DbException&) {
        // The reads fall back to the defaults.
    }
}

// Accepts a null pointer, so edit_password_policy can call it whether or not it opened a
// connection. An error in close() is swallowed and the object is destroyed all the same.
void close_policy_register_connection(std::unique_ptr<db::Connection>& connection) {
    if (!connection) return;
    try {
        connection->close();
    } catch (const db::DbException&) {
    }
    connection.reset();
}

// The field numbers 1, 4 and 5 are those in the dialog's captions; 0 means that no value was
// refused. The tests stop at the first refusal: 1, 5 and 10 report field 1, though the age is too
// low as well.
QString policy_values_error(int min_dolzina, int max_starost, int max_err_vnosov, int* field) {
    if (min_dolzina < 2 || min_dolzina > 20) {
        if (field) *field = 1;
        return QString::fromUtf8("Nastavi minimalno dolžino gesla (med 2 in 20 znakov)!");
    }
    if (max_starost < 10) {
        if (field) *field = 4;
        return QString::fromUtf8("Nastavi največjo starost gesla (10 ali več)!");
    }
    if (max_err_vnosov < 3 || max_err_vnosov > 15) {
        if (field) *field = 5;
        return QString::fromUtf8("Nastavi število napačnih vnosov gesla (med 3 in 15)!");
    }
    if (field) *field = 0;
    return {};
}

// False means either cancelled or not stored; only the second case shows an error box.
bool edit_password_policy(const QString& connection_name) {
    std::unique_ptr<db::Connection> own;
    QString connection = connection_name;
    if (connection.isEmpty()) {
        open_policy_register_connection(own);
        connection = own->name();
    }
    TRecParamGesla policy;
    load_password_policy(policy, connection);
    // Starts as a copy, so the members that the dialog does not offer keep their loaded values.
    TRecParamGesla edited = policy;

    auto dialog = std::make_unique<paramdialog::TForm_ekran>(nullptr,
                                                             QStringLiteral("Nastavitev parametrov za Skupna gesla"));
    paramdialog::TForm_ekran& d = *dialog;
    d.dodaj_text(QStringLiteral("Parametri za nastavitev in spreminjanje skupnih gesel."));
    d.dodaj_text(QStringLiteral("-"));
    d.dodaj_text(QString());
    // The dialog works on these variables directly, and their addresses later tell it which field
    // an error belongs to.
    int min_dolzina = policy.min_dolzina;
    int kompleksnost = policy.kompleksnost;
    bool spreminjanje = policy.spreminjanje;
    int max_starost = policy.max_starost;
    int max_err = policy.max_err_vnosov;
    d.add_integer(QString::fromUtf8("1. Minimalna dolžina gesla"), min_dolzina, policy.min_dolzina);
    d.dodaj_text_zamik(QString::fromUtf8("-Dolžina gesla se lahko giblje med 2 in 20 znakov (priporočena minimalna "
                                         "dolžina je 6 znakov)."));
    d.dodaj_text(QString());
    // The list has four captions, so the preselected class is kept within 0 to 3.
    d.add_combobox(QStringLiteral("2. Kompleksnost gesla"), password_class_captions(), kompleksnost,
                   std::clamp(policy.kompleksnost, 0, 3), false, false, true, {}, true);
    d.dodaj_text_zamik(QStringLiteral("-Nezahtevno geslo mora biti dolžine najmanj 2 znaka."));
    d.dodaj_text_zamik(QString::fromUtf8(
        "-Manj zahtevno geslo mora biti dolžine najmanj 6 znakov in ne sme vsebovati imena uporabnika."));
    d.dodaj_text_zamik(QString::fromUtf8(
        "-Srednje zahtevno geslo mora biti dolžine najmanj 6 znakov in mora vsebovati številke in črke."));
    d.dodaj_text_zamik(QString::fromUtf8(
        "-Zelo zahtevno geslo mora biti dolžine najmanj 8 znakov in mora vsebovati več sklopov številk in črk."));
    d.dodaj_text(QString());
    d.add_checkbox(QStringLiteral("3. Obvezno spreminjanje gesel vseh uporabnikov"), spreminjanje, policy.spreminjanje);
    d.dodaj_text_zamik(
        QStringLiteral("-Obvezno spreminjanje gesla za posameznega uporabnika se nastavi pri uporabniku."));
    d.dodaj_text(QString());
    d.add_integer(QString::fromUtf8("4. Največja starost gesla"), max_starost, policy.max_starost);
    d.dodaj_text_zamik(QString::fromUtf8(
        "-Nastavitev števila dni za starost gesla pri obveznem spreminjanju (od 10 dalje)."));
    d.dodaj_text(QString());
    d.add_integer(QString::fromUtf8("5. Število napačnih vnosov gesla"), max_err, policy.max_err_vnosov);

    // The dialog comes back until the values pass or the user cancels, which ShowModal reports as
    // 2.
    for (;;) {
        if (d.ShowModal() == 2) {
            dialog.reset();
            close_policy_register_connection(own);
            return false;
        }
        int field = 0;
        const QString error = policy_values_error(min_dolzina, max_starost, max_err, &field);
        if (error.isEmpty()) break;
        // Turns the field number into the address of the variable that the dialog knows the field
        // by.
        const void* address = field == 1 ? static_cast<const void*>(&min_dolzina)
                              : field == 4 ? static_cast<const void*>(&max_starost)
                                           : static_cast<const void*>(&max_err);
        d.javi_napako(error, address);
    }
    // The dialog was declared before the variables it refers to and would outlive them, so it is
    // destroyed here.
    dialog.reset();
    edited.min_dolzina = min_dolzina;
    edited.kompleksnost = kompleksnost;
    edited.spreminjanje = spreminjanje;
    edited.max_starost = max_starost;
    edited.max_err_vnosov = max_err;
    // The five values are one unit: all of them are stored, or none.
    const std::pair<const char*, QString> values[] = {
        {kMinDolzina, QString::number(edited.min_dolzina)},
        {kKompleksnost, QString::number(edited.kompleksnost)},
        {kSpreminjanje, edited.spreminjanje ? QStringLiteral("1") : QStringLiteral("0")},
        {kMaxStarost, QString::number(edited.max_starost)},
        {kMaxErrVnosov, QString::number(edited.max_err_vnosov)}};
    db::Connection* c = db::find_connection(connection);
    // The conditions are tested from left to right: a transaction is started only on a connection
    // that was found and is open.
    bool ok = c != nullptr && c->connected() && start_unit_transaction(c);
    if (ok) {
        for (const auto& [name, value] : values) write_db_param(QLatin1String(name), value, connection);
        // Reads the values back inside the same transaction. One that differs from what was
        // written rolls back all five, so the table does not keep half a policy.
        for (const auto& [name, value] : values)
            if (read_db_param(QLatin1String(name), connection).trimmed() != value) ok = false;
        if (ok) {
            // The result of the commit decides as well: if it fails, the error box appears and the
            // function returns false.
            ok = commit_transaction(c);
        } else {
            rollback_transaction(c);
        }
    }
    if (!ok) show_error(QString::fromUtf8("Parametrov za skupna gesla nisem mogel shraniti."));
    close_policy_register_connection(own);
    return ok;
}

// Only the ends matter: "abc " is reported, "a b c" is not.
bool password_blanks_at_ends(const QString& password) { return password != password.trimmed(); }

QString password_blanks_message() {
    return QString::fromUtf8("Geslo ne sme imeti presledkov na začetku ali na koncu!");
}

}  // namespace zeter
