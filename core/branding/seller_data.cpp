/*
 * Keeps one seller record for the whole process and refills it from the settings whenever a seller
 * code is set. All web addresses derive from one configured site, so the support programs' file
 * names are read first and the addresses joined from both afterwards.
 */
#include "core/branding/seller_data.h"

#include "core/settings/settings.h"
#include "core/ui/splash_branding.h"

namespace zeter {

namespace {

QString setting(const QString& name, const QString& default_value = {}) {
    return read_setting(QStringLiteral("Prodajalec"), name, default_value, true, RegistryRoot::Default, true)
        .toString()
        .trimmed();
}

}  // namespace

// Callers share this one object: a reference taken earlier shows the new seller after the next
// set_seller_data.
TPodatkiProdajalca& seller_data() {
    static TPodatkiProdajalca data;
    return data;
}

void set_seller_data(int code) {
    TPodatkiProdajalca& s = seller_data();
    s = TPodatkiProdajalca{};
    const bool reseller = code == 1;
    // The digit selects the seller's own keys: code 1 reads Naziv1, Eposta1 and Url1, any other
    // code Naziv0, Eposta0 and Url0.
    const QString n = reseller ? QStringLiteral("1") : QStringLiteral("0");
    s.Sifra = reseller ? 1 : 0;
    set_splash_reseller_layout(reseller);
    s.Naziv = setting(QStringLiteral("Naziv") + n);
    s.Eposta = setting(QStringLiteral("Eposta") + n);
    QString site = setting(QStringLiteral("Url") + n);
    if (reseller) {
        s.Client1 = setting(QStringLiteral("Client1_1"), QStringLiteral("ISLClient.exe"));
    } else {
        s.Client1 = setting(QStringLiteral("Client1_0"), QStringLiteral("NetViewerK.exe"));
        s.Client2 = setting(QStringLiteral("Client2_0"), QStringLiteral("ISLLightClient.exe"));
    }
    // Without a configured web site there is nothing to download from: the addresses stay empty.
    if (site.isEmpty()) return;
    if (!site.endsWith(u'/')) site.append(u'/');
    s.Url = reseller ? site + QStringLiteral("news.php") : site;
    s.UrlDatoteke = site + QStringLiteral("datoteke/");
    s.UrlClient1 = s.UrlDatoteke + s.Client1;
    // Client2 is filled for code 0 only; without this test UrlClient2 would be the bare folder
    // address.
    if (!s.Client2.isEmpty()) s.UrlClient2 = s.UrlDatoteke + s.Client2;
    s.UrlDloadZeter = s.UrlDatoteke + QStringLiteral("zeter.zip");
}

int seller_code_for_ini_name(const QString& naziv) {
    return naziv.trimmed().toUpper() == QLatin1String("KALVESTA") ? 1 : 0;
}

}  // namespace zeter
