/*
 * Walks the partners of a dataset and brings each to the cloud platform: a partner the platform
 * does not find is added, one it finds gets its active extra fields updated. The login comes
 * first, and the list of active fields is fetched at the first field that needs it and kept for
 * the rest of the run. A partner that could not be added is noted and the loop goes on, while an
 * exception ends the run. Both end up in the same first-error text, and the result depends on that
 * and on the count of partners handled.
 */
#include "webservices/cloud/partner_push.h"

#include "core/db/dataset.h"
#include "core/state/table_definitions.h"
#include "core/ui/splash.h"
#include "webservices/cloud/cloud_client.h"
#include "webservices/cloud/cloud_hooks.h"
#include "webservices/cloud/cloud_parameters.h"

#include <QSet>

#include <memory>

namespace zeter::cloud {

namespace {

const QString kProgram = QStringLiteral("QO");

// A column the dataset does not have reads as empty text, so datasets with fewer columns can be
// pushed too.
QString text(const db::Dataset& ds, const QString& name) {
    return ds.field_index(name) >= 0 ? ds.field(name).as_string() : QString();
}

}  // namespace

bool cloud_push_partners(db::Dataset& ds, bool current_only, QString& error) {
    const QString user = cloud_parameter_text(QStringLiteral("API_MERKO_USER"), kProgram);
    // Leaves before `error` is cleared and before the progress window opens.
    if (user.isEmpty()) return true;
    error.clear();
    bool failed = false;
    int handled = 0;
    auto fail = [&](const QString& text) {
        if (!failed) error = text;  // the first error is the one to show
        failed = true;
    };

    TSplash splash;
    splash.Init(QStringLiteral("Povezava na eMerko..."));
    try {
        TeMerkoAPIClient client(cloud_parameter_text(QStringLiteral("API_MERKO_URL"), kProgram));
        // Set before Prijava(), the first request made through this client.
        client.ca_file = cloud_hooks_ca_file();
        if (!client.Prijava(user, cloud_parameter_text(QStringLiteral("API_MERKO_PW"), kProgram),
                            cloud_parameter_text(QStringLiteral("DAVCNA_STEVILKA"), kProgram), 0, false, 0)) {
            // This return skips the Done() at the end of the function, so the window is closed
            // here.
            splash.Done();
            error = QStringLiteral("Povezava na eMerko ni uspela!");
            return false;
        }
        // A full run starts from the first row wherever the dataset stood; a single push uses the
        // row it stands on.
        if (!current_only) {
            ds.first();
            splash.AllowCancel(QStringLiteral("&Prekinitev"));
        }
        // Without table definitions the name is empty, and then only entries without a program
        // count as active.
        const QString program = table_definitions() ? table_definitions()->ime_programa : QString();
        std::vector<TEMAPIDobiAktivnaPolja> active;
        // A flag of its own, since an empty list is a valid answer and would otherwise be fetched
        // again for every field.
        bool active_read = false;
        // Active: an entry for the field (exact case) of this program or of every program.
        auto is_active = [&](const QString& name) {
            if (!active_read) {
                active = client.DobiPartnerAktivnaPolja();
                active_read = true;
            }
            for (const TEMAPIDobiAktivnaPolja& a : active)
                if (a.polje == name && (a.ImePrograma.isEmpty() || a.ImePrograma == program)) return true;
            return false;
        };
        // These travel in members of their own when a partner is added, so they are kept out of
        // the extra fields there.
        static const QSet<QString> kBaseFields{QStringLiteral("SIFRA"),  QStringLiteral("NAZIV"),
                                               QStringLiteral("NAZIV2"), QStringLiteral("NASLOV"),
                                               QStringLiteral("POSTA"),  QStringLiteral("DAVCNA"),
                                               QStringLiteral("IDENT")};
        const int total = ds.record_count();
        while (!ds.eof()) {
            // Each partner is a round trip to the platform: the text is always drawn, so that
            // a cancel click is seen before the next partner.
            splash.SetText(QStringLiteral("Obdelujem partnerja ") + text(ds, QStringLiteral("NAZIV")), true);
            splash.SetProgress(ds.rec_no(), total);
            // Partners already sent stay sent: a cancel after three that went through still
            // returns true, with `handled` at 3 and no failure.
            if (splash.Cancelled) break;
            const int sifra = ds.field_index(QStringLiteral("SIFRA")) >= 0
                                  ? static_cast<int>(ds.field(QStringLiteral("SIFRA")).as_integer())
                                  : 0;
            const std::vector<TEMAPIPartner> found =
                client.DobiPartnerja(sifra, text(ds, QStringLiteral("IDENT")), text(ds, QStringLiteral("DAVCNA")), false,
                                     false, QString());
            if (found.empty()) {
                TEMAPIPartnerVnos partner;
                partner.sifra = sifra;
                partner.naziv = text(ds, QStringLiteral("NAZIV"));
                partner.naziv2 = text(ds, QStringLiteral("NAZIV2"));
                partner.naslov = text(ds, QStringLiteral("NASLOV"));
                partner.posta = text(ds, QStringLiteral("POSTA"));
                partner.davcna = text(ds, QStringLiteral("DAVCNA"));
                partner.ident = text(ds, QStringLiteral("IDENT"));
                for (int i = 0; i < ds.field_count(); ++i) {
                    const QString name = ds.field_def(i).name;
                    // The set is asked first, as the first is_active() call costs a request to the
                    // platform.
                    if (kBaseFields.contains(name.toUpper()) || !is_active(name)) continue;
                    if (const std::optional<QVariant> value = partner_extra_field_value(ds.field(i)))
                        partner.dodatnaPolja.push_back({name.toLower(), *value});
                }
                int code = 0;
                // False after a transport failure its box has shown; a refusal raises.
                if (!client.DodajPartnerja(partner, code)) fail(QStringLiteral("Partner %1 ni bil dodan na eMerko.").arg(sifra));
            } else {
                QVariantList pairs;
                for (int i = 0; i < ds.field_count(); ++i) {
                    const QString name = ds.field_def(i).name;
                    // Only the key is left out here. An update has no separate members for name or
                    // address, so these go as pairs too when they are active.
                    if (name.toUpper() == u"SIFRA" || !is_active(name)) continue;
                    if (const std::optional<QVariant> value = partner_extra_field_value(ds.field(i)))
                        pairs << name.toLower() << *value;
                }
                // With nothing active to send there is no request, yet the partner counts as
                // handled.
                if (!pairs.isEmpty()) client.PopraviPartnerjaBase(sifra, pairs);  // a refusal raises
            }
            ++handled;
            // Leaves before next(), so the dataset stays on the row that was pushed.
            if (current_only) break;
            ds.next();
        }
    } catch (...) {
        // Takes exceptions of any type; an error noted earlier for a partner is kept in place of
        // this one.
        fail(cloud_error_text(std::current_exception()));
    }
    splash.Done();
    return handled > 0 && !failed;
}

}  // namespace zeter::cloud
