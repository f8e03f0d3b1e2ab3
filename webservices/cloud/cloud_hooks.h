#pragma once
// The entry points through which code-list changes reach the cloud platform. Each hook
// makes its own client from the parameters (E_MERKO_URL, E_MERKO_UPORABNIK,
// E_MERKO_GESLO, DAVCNA_STEVILKA), logs in, calls, shows its own boxes and frees the
// client; none raises. A failed login switches the cloud checks off for the run
// (current_company().eMerko_zacasni_izklop).

#include <QString>

#include <QVariant>

#include <optional>

namespace zeter::db {
class Dataset;
class Field;
}  // namespace zeter::db

namespace zeter::cloud {

// True: deleted, unknown to the platform (404), or nothing to do.
bool cloud_delete_partner(int sifra);

// True: changed on the platform.
bool cloud_change_partner_code(int old_code, int new_code);
bool cloud_change_sm_code(int old_code, int new_code);
bool cloud_change_sm2_code(int old_code, int new_code);
bool cloud_change_sm3_code(int old_code, int new_code);
bool cloud_code_changes_enabled();

// The code-change routine's point: PARTNER, SM, SM2 or SM3 to its hook; true without a
// call while the cloud is switched off for the run; false for another table.
bool cloud_change_code(const QString& table, qint64 old_code, qint64 new_code);

// The code-list delete command's point: the partner deleted on the platform; true without
// a call when E_MERKO_URL is empty or the cloud is switched off for the run.
bool cloud_delete_partner_if_enabled(qint64 code);

// The partner of the dataset's current row added on the platform: its code there, 0
// when not enabled, -1 when the login failed, the local code (or -status after a refusal)
// when the add failed.
int cloud_add_partner_from_dataset(bool enabled, db::Dataset& dataset);

// The value of a partner's extra field as the platform takes it: a time stamp as
// "yyyy-MM-ddTHH:mm:ss.zzz", none when it is not after day zero; anything else as it is.
std::optional<QVariant> partner_extra_field_value(const db::Field& field);

// " Št. baze: " and the database number, or empty when there is none.
QString cloud_database_caption(int number);

// The certificate authorities of the hooks' clients; empty: the system's.
QString& cloud_hooks_ca_file();

}  // namespace zeter::cloud
