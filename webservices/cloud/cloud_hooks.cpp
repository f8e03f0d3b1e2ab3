/*
 * Carries changes of partners and of the SM code lists over to the cloud platform and reports the
 * outcome as a bool or a code, with failed logins and calls shown in boxes. An operation that
 * needs the platform creates its own client, logs it in with the cloud parameters, makes its calls
 * and frees the client on return. When the login for a delete or a code change fails,
 * eMerko_zacasni_izklop is set in the shared company state, and cloud_change_code and
 * cloud_delete_partner_if_enabled then return true without a call. Adding a partner has its own
 * login handling and leaves that flag alone.
 */
#include "webservices/cloud/cloud_hooks.h"

#include "core/db/dataset.h"
#include "core/db/query.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/ui/messages.h"
#include "core/text/wall_clock.h"
#include "webservices/cloud/cloud_client.h"
#include "webservices/cloud/cloud_parameters.h"

#include <QSet>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace zeter::cloud {

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// The second sentence announces the switch-off, so the text fits only where the flag is also set,
// as in hook_login. Adding a partner shows just the first sentence.
QString connection_failed_text() {
    return QStringLiteral("Povezava na eMerko ni uspela!") + kLineBreak +
           QStringLiteral("Do naslednjega vstopa v bazo je preverjanje na eMerko izklopljeno.");
}

// Rethrowing is how a stored exception is sorted by type. The pointer must not be null, since
// rethrowing a null one is undefined behaviour.
QString error_message(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CloudError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("neznana napaka");
    }
}

std::unique_ptr<TeMerkoAPIClient> new_client(const QString& program) {
    auto client = std::make_unique<TeMerkoAPIClient>(cloud_parameter_text(QStringLiteral("E_MERKO_URL"), program));
    client->ca_file = cloud_hooks_ca_file();
    // The hooks run from the code-list windows: a stalled platform can be cancelled.
    client->progress_text = QStringLiteral("Povezava na eMerko...");
    return client;
}

// Logs the client in with the cloud parameters; throws what the login throws.
bool log_in(TeMerkoAPIClient& client, const QString& program) {
    // Year and database number go in as 0, so the database comes from the parameters through
    // cloud_database_number; the true asks for the client key to be sent.
    return client.Prijava(cloud_parameter_text(QStringLiteral("E_MERKO_UPORABNIK"), program),
                          cloud_parameter_text(QStringLiteral("E_MERKO_GESLO"), program),
                          cloud_parameter_text(QStringLiteral("DAVCNA_STEVILKA"), program), 0, true, 0);
}

// The hooks' login: a logged-in client, or none after the box and the switch-off.
std::unique_ptr<TeMerkoAPIClient> hook_login(const QString& program) {
    try {
        auto client = new_client(program);
        // A login can also fail without an exception, for instance when the platform answers with
        // a null key; the box then has no reason to add.
        if (log_in(*client, program)) return client;
        show_info(connection_failed_text());
    } catch (...) {
        show_info(connection_failed_text() + kLineBreak + cloud_error_text(std::current_exception()));
    }
    // Both kinds of failure arrive here. Without the flag, the next change in a code list would
    // try the login again and show the same box.
    current_company().eMerko_zacasni_izklop = true;
    return nullptr;
}

void show_call_error(const std::exception_ptr& error) {
    show_info(QStringLiteral("Prišlo je do napake pri  : ") + cloud_error_text(error));
}

// The operation comes in as a pointer to a client method, so the four code changes share one login
// and one error path. The parameters are read for program TQ, while deleting a partner passes an
// empty program.
bool change_code(bool (TeMerkoAPIClient::*operation)(int, int), int old_code, int new_code) {
    std::unique_ptr<TeMerkoAPIClient> client = hook_login(QStringLiteral("TQ"));
    if (!client) return false;
    try {
        (client.get()->*operation)(old_code, new_code);
        return true;
    } catch (...) {
        show_call_error(std::current_exception());
        return false;
    }
}

QString text_of(const db::Dataset& dataset, const QString& name) { return dataset.field(name).as_string().trimmed(); }

// Sets target from the field when the dataset has it.
void optional_text(const db::Dataset& dataset, const QString& name, QString& target) {
    // A missing column leaves the record's initial value in place; one that exists overwrites it,
    // even with empty text.
    if (dataset.field_index(name) >= 0) target = text_of(dataset, name);
}
void optional_int(const db::Dataset& dataset, const QString& name, int& target) {
    if (dataset.field_index(name) >= 0) target = static_cast<int>(dataset.field(name).as_integer());
}

}  // namespace

// An empty result tells the caller to leave the field out of the request. This concerns only
// timestamps; other types pass through as they are.
std::optional<QVariant> partner_extra_field_value(const db::Field& field) {
    if (field.type() == db::FieldType::Timestamp) {
        const QDateTime t = field.as_date_time();
        // The limit is day zero of Delphi's date type, so a value at or before it counts as no
        // date, just like null.
        if (field.is_null() || !t.isValid() || t <= wall_clock(QDate(1899, 12, 30))) return std::nullopt;
        return QVariant(t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    }
    return field.value();
}

// Returned by reference so that it can be set from outside. new_client copies it into each client,
// so a change affects only clients created later.
QString& cloud_hooks_ca_file() {
    static QString file;
    return file;
}

bool cloud_delete_partner(int sifra) {
    // Tested before the login, so no connection is opened and no login box can appear when there
    // is nothing to delete.
    if (cloud_partner_table_missing()) return true;
    std::unique_ptr<TeMerkoAPIClient> client = hook_login(QString());
    if (!client) return false;
    try {
        client->BrisiPartnerja(sifra);
        return true;
    } catch (const CloudCallError& e) {
        // The platform does not know the partner: the status says so, not the body.
        if (e.status() == 404) return true;
        show_call_error(std::current_exception());
        return false;
    } catch (...) {
        show_call_error(std::current_exception());
        return false;
    }
}

bool cloud_change_partner_code(int old_code, int new_code) {
    return change_code(&TeMerkoAPIClient::SprememebaSifrePartnerja, old_code, new_code);
}
bool cloud_change_sm_code(int old_code, int new_code) {
    return change_code(&TeMerkoAPIClient::SprememebaSifreSM, old_code, new_code);
}
bool cloud_change_sm2_code(int old_code, int new_code) {
    return change_code(&TeMerkoAPIClient::SprememebaSifreSM2, old_code, new_code);
}
bool cloud_change_sm3_code(int old_code, int new_code) {
    return change_code(&TeMerkoAPIClient::SprememebaSifreSM3, old_code, new_code);
}

// Four conditions must hold: an address is set, E_MERKO_KOMP_V_EWYR is not 2, the table
// TQ_LOG_DELO exists and it has at least one row with DELO '1E'. An exception on the way is shown
// and counts as "not enabled".
bool cloud_code_changes_enabled() {
    try {
        if (cloud_parameter_text(QStringLiteral("E_MERKO_URL")).isEmpty()) return false;
        if (cloud_parameter_int(QStringLiteral("E_MERKO_KOMP_V_EWYR"), QStringLiteral("TQ")) == 2) return false;
        // Keeps the query below from running against a database that lacks the table.
        if (!table_exists(QStringLiteral("TQ_LOG_DELO"))) return false;
        std::unique_ptr<db::Query> q;
        if (!odpri_q(QStringLiteral("SELECT COUNT(AUTO_ID) AS ST FROM TQ_LOG_DELO WHERE DELO = '1E'"), q, QString()))
            return false;
        // COUNT returns a row even when nothing matches, so the field can be read without first
        // testing for an empty result.
        return q->field(QStringLiteral("ST")).as_integer() > 0;
    } catch (...) {
        show_call_error(std::current_exception());
        return false;
    }
}

bool cloud_change_code(const QString& table, qint64 old_code, qint64 new_code) {
    // True here means "skipped": the caller can go on, but the platform still has the old code.
    if (current_company().eMerko_zacasni_izklop) return true;
    const int from = static_cast<int>(old_code);
    const int to = static_cast<int>(new_code);
    // Normalised once, so " sm2" selects SM2 in the comparisons below.
    const QString t = table.trimmed().toUpper();
    if (t == u"PARTNER") return cloud_change_partner_code(from, to);
    if (t == u"SM") return cloud_change_sm_code(from, to);
    if (t == u"SM2") return cloud_change_sm2_code(from, to);
    if (t == u"SM3") return cloud_change_sm3_code(from, to);
    // An unknown table is refused quietly, without a login or a box.
    return false;
}

bool cloud_delete_partner_if_enabled(qint64 code) {
    if (current_company().eMerko_zacasni_izklop) return true;
    if (cloud_parameter_text(QStringLiteral("E_MERKO_URL")).trimmed().isEmpty()) return true;
    // Has to come before the cast: 4294967303 would typically narrow to 7 and delete a different
    // partner.
    if (code < 1 || code > std::numeric_limits<int>::max()) return true;  // no code the platform keeps
    return cloud_delete_partner(static_cast<int>(code));
}

// Returns 0 when not enabled, -1 when the login fails, the code from the platform after a
// successful add, and the negated status, such as -409, when the platform refuses the partner.
int cloud_add_partner_from_dataset(bool enabled, db::Dataset& dataset) {
    if (!enabled) return 0;
    std::unique_ptr<TeMerkoAPIClient> client;
    try {
        client = new_client(QString());
        // Does not go through hook_login, so a failure here leaves the switch-off flag unset and
        // later operations still try the platform.
        if (!log_in(*client, QString())) {
            show_warning(QStringLiteral("Povezava na eMerko ni uspela!"));
            return -1;
        }
    } catch (...) {
        show_warning(QStringLiteral("Povezava na eMerko ni uspela!") + kLineBreak + cloud_error_text(std::current_exception()));
        return -1;
    }

    // Declared outside the try block, so that a negated status stored by DodajPartnerja survives
    // the exception and can be returned.
    int code = 0;
    try {
        if (dataset.field_index(QStringLiteral("SIFRA")) < 0)
            throw CloudError(QStringLiteral("Podatki partnerja nimajo polja SIFRA."));
        TEMAPIPartnerVnos partner;
        code = static_cast<int>(dataset.field(QStringLiteral("SIFRA")).as_integer());
        partner.sifra = code;
        // Code 25 goes out with tipStevilcenja 0. If the lookup below finds that 25 is taken, or
        // there was no code at all, sifra 0 and tipStevilcenja 1 are sent and the platform's
        // answer supplies the code.
        partner.tipStevilcenja = code != 0 ? 0 : 1;
        if (code != 0) {
            bool known = false;
            try {
                known = !client->DobiPartnerja(code, QString(), QString(), false, false, QString()).empty();
            } catch (...) {
                // A failed lookup, including a bad status for an unknown code, counts as "not
                // taken": the wanted code is kept and the add itself decides.
                known = false;
            }
            if (known) {
                code = 0;
                partner.sifra = 0;
                partner.tipStevilcenja = 1;
            }
        }

        // SIFRA and NAZIV are the two columns the add insists on; the others below are copied only
        // where the dataset has them.
        if (dataset.field_index(QStringLiteral("NAZIV")) < 0)
            throw CloudError(QStringLiteral("Podatki partnerja nimajo polja NAZIV."));
        partner.naziv = text_of(dataset, QStringLiteral("NAZIV"));
        optional_text(dataset, QStringLiteral("NAZIV2"), partner.naziv2);
        optional_text(dataset, QStringLiteral("NASLOV"), partner.naslov);
        optional_text(dataset, QStringLiteral("POSTA"), partner.posta);
        optional_text(dataset, QStringLiteral("DAVCNA"), partner.davcna);
        optional_text(dataset, QStringLiteral("IDENT"), partner.ident);
        optional_int(dataset, QStringLiteral("DRZAVA"), partner.drzava);
        optional_text(dataset, QStringLiteral("MATICNA"), partner.maticna);
        optional_text(dataset, QStringLiteral("SEKTOR"), partner.sektor);
        optional_int(dataset, QStringLiteral("DAVCNI_ZAVEZANEC"), partner.davcniZavezanec);
        optional_text(dataset, QStringLiteral("TELEFON"), partner.telefon);
        optional_text(dataset, QStringLiteral("TELEFAKS"), partner.telefaks);
        optional_text(dataset, QStringLiteral("GSM"), partner.gsm);
        optional_text(dataset, QStringLiteral("E_POSTA"), partner.email);

        TEMAPIPartnerZR account;
        optional_text(dataset, QStringLiteral("ZIRO_RACUN"), account.stevilkaTrr);
        optional_text(dataset, QStringLiteral("SEDEZ_PREJEMNIKA"), account.sedezPrejemnika);
        optional_text(dataset, QStringLiteral("BIC"), account.bic);
        optional_text(dataset, QStringLiteral("NAZIV_BANKE_1"), account.imeBanke);
        partner.trr.push_back(account);

        std::vector<TEMAPIDobiAktivnaPolja> active;
        try {
            active = client->DobiPartnerAktivnaPolja();
        } catch (...) {
            // The extra fields are optional: with an empty list is_active finds nothing, and the
            // partner is still added with its basic data.
            active.clear();
        }
        // The definitions may be absent; the program name is then empty, and entries registered
        // for QO still match.
        const QString program = table_definitions() ? table_definitions()->ime_programa : QString();
        const auto is_active = [&](const QString& name) {
            for (const TEMAPIDobiAktivnaPolja& a : active)
                if (a.tabela == u"PARTNER" && a.polje == name && (a.ImePrograma == program || a.ImePrograma == u"QO"))
                    return true;
            return false;
        };
        // These seven columns have members of their own in the record, so they are not repeated as
        // extra fields even when the platform lists them as active.
        static const QSet<QString> kBaseFields{QStringLiteral("SIFRA"),  QStringLiteral("NAZIV"),
                                               QStringLiteral("NAZIV2"), QStringLiteral("NASLOV"),
                                               QStringLiteral("POSTA"),  QStringLiteral("DAVCNA"),
                                               QStringLiteral("IDENT")};
        for (int i = 0; i < dataset.field_count(); ++i) {
            const QString name = dataset.field_def(i).name;
            if (kBaseFields.contains(name.toUpper()) || !is_active(name)) continue;
            // A timestamp without a usable value is skipped here; names of the fields that are
            // sent go out in lower case.
            if (const std::optional<QVariant> value = partner_extra_field_value(dataset.field(i)))
                partner.dodatnaPolja.push_back({name.toLower(), *value});
        }

        if (client->DodajPartnerja(partner, code)) {
            // Bank accounts follow in separate calls because each needs the partner code that the
            // add has just written to code.
            for (const TEMAPIPartnerZR& zr : partner.trr) {
                TEMAPIPartnerZRVnos added;
                added.partner = code;
                added.stevilkaTrr = zr.stevilkaTrr;
                added.sedezPrejemnika = zr.sedezPrejemnika;
                added.bic = zr.bic;
                added.sifraDrzave = zr.sifraDrzave;
                added.imeBanke = zr.imeBanke;
                added.jeTujRacun = zr.jeTujRacun;
                try {
                    client->DodajPartnerjaTRR(added);
                } catch (...) {
                    // The partner stands; a bank account the platform refused is left out.
                }
            }
        }
        return code;
    } catch (...) {
        show_info(QStringLiteral("Dodajanje partnerja na eMerko se ni izvedlo!") + kLineBreak +
                  error_message(std::current_exception()));
        return code;
    }
}

// Number 3 gives " Št. baze: 3", with a leading space so that it can be appended to other text. If
// no number is found or the lookup throws, the caption is empty, so a caller needs no error
// handling.
QString cloud_database_caption(int number) {
    int n = 0;
    try {
        n = cloud_database_number(number);
    } catch (...) {
        n = 0;
    }
    return n > 0 ? QStringLiteral(" Št. baze: ") + QString::number(n) : QString();
}

}  // namespace zeter::cloud
