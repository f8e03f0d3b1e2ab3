/*
 * Fills the scanning settings record in layers, where a later layer overwrites an earlier one. The
 * table in values() pairs each name with a setter, so the registry and the program parameters pass
 * through the same code. read_scanner_settings applies the registry first, then reads a few
 * switches kept only as program parameters, and lays the parameters over the registry values when
 * LokalniParametri is on. Folder paths and the code length are settled last, on whichever values
 * won. scanner_settings() hands out one shared record but does not fill it.
 */
#include "scanning/settings/scanner_settings.h"

#include "core/settings/program_parameters.h"
#include "core/settings/registry_store.h"
#include "core/state/company_state.h"

#include <functional>
#include <optional>
#include <vector>

namespace zeter::scanning {

namespace {

const QString kKey = QStringLiteral("Software\\Merko\\Skeniranje");

// The key's value as text; a missing value, or one of another type, is none.
std::optional<QString> registry_text(const QString& name) {
    const auto v = registry_read(RegistryRoot::CurrentUser, kKey, name);
    if (!v || v->type != RegistryType::String) return std::nullopt;
    return v->text;
}

// An invalid or null variant counts as missing, while an empty text is still a value; the number
// and flag readers below then fall back because it does not parse.
std::optional<QString> parameter_text(const QString& name) {
    QVariant v;
    get_program_parameter(name, v);
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toString();
}

// Blanks around the number are accepted, but the rest must be a whole decimal number that fits an
// int: " 12 " gives 12, while "12a" or an overflowing number gives the fallback.
int as_int(const std::optional<QString>& text, int fallback) {
    if (!text) return fallback;
    bool ok = false;
    const int n = text->trimmed().toInt(&ok);
    return ok ? n : fallback;
}

bool as_bool(const std::optional<QString>& text, bool fallback) {
    if (!text) return fallback;
    bool ok = false;
    const int n = text->trimmed().toInt(&ok);
    // Numbers are tried before words, so "0" is false and "2" or "-1" is true. Only text that is
    // no number reaches the word lists, which ignore case; an unknown word gives the fallback.
    if (ok) return n != 0;
    const QString t = text->trimmed().toUpper();
    if (t == QLatin1String("TRUE") || t == QLatin1String("T") || t == QLatin1String("D")) return true;
    if (t == QLatin1String("FALSE") || t == QLatin1String("F") || t == QLatin1String("N")) return false;
    return fallback;
}

// One value: its name and how it lands in the record from a source (registry or
// parameters); the parameter path gives false, 0 or empty for a missing name.
struct Value {
    QString name;
    // False keeps the value out of the parameter pass, so what the registry gave stands.
    bool local;
    std::function<void(TSkenerNastavitve&, const std::optional<QString>&, bool from_parameters)> set;
};

Value text(const char* name, QString TSkenerNastavitve::*field, const char* fallback = "", bool local = true) {
    const QString def = QString::fromUtf8(fallback);
    return {QString::fromLatin1(name), local, [field, def](TSkenerNastavitve& s, const std::optional<QString>& v, bool p) {
                // The default replaces only a missing value: an empty SKEN_GUMB_CAPTION in the
                // registry stays empty, and "#02" appears when the name is not there.
                s.*field = v ? *v : (p ? QString() : def);
            }};
}
Value number(const char* name, int TSkenerNastavitve::*field, int fallback, bool local = true) {
    // The fallback covers unreadable text as well as a missing name: SKEN_FINAL_DPI holding "abc"
    // gives 200 from the registry but 0 from the parameters.
    return {QString::fromLatin1(name), local, [field, fallback](TSkenerNastavitve& s, const std::optional<QString>& v,
                                                                bool p) { s.*field = as_int(v, p ? 0 : fallback); }};
}
Value flag(const char* name, bool TSkenerNastavitve::*field, bool fallback, bool local = true) {
    return {QString::fromLatin1(name), local, [field, fallback](TSkenerNastavitve& s, const std::optional<QString>& v,
                                                                bool p) { s.*field = as_bool(v, p ? false : fallback); }};
}

const std::vector<Value>& values() {
    using S = TSkenerNastavitve;
    // Built on the first call and then shared by both passes. A new setting needs a member in the
    // record and an entry here, with the last argument false when the parameters must not touch
    // it.
    static const std::vector<Value> list = {
        text("SKEN_IZBRAN_SKENER", &S::IzbranSkener),
        text("SKEN_MAPA_JPG_TIF", &S::MapaJpgTif),
        text("SKEN_PDF_LOKACIJA", &S::PDFLokacija),
        number("SKEN_TIP", &S::DuplexTip, 0),
        number("SKEN_DUPLEX_OBCUTLJIVOST", &S::DuplexObcutljivost, 0),
        number("SKEN_NACIN_SKENIRANJA", &S::NacinSkeniranja, 0),
        number("SKEN_FEEDER", &S::Feeder, 0),
        number("SKEN_GLOBINA", &S::Globina, 0),
        number("SKEN_LOCLJIVOST", &S::Locljivost, 0),
        number("SKEN_VRSTA", &S::Vrsta, 0),
        number("SKEN_VELIKOST_PAPIRJA", &S::VelikostPapirja, 0),
        number("SKEN_FINAL_DPI", &S::SkenFinalDpi, 200),
        flag("SKEN_DELAJ_OCR", &S::DelajOCR, false),
        flag("SKEN_BREZ_KOD", &S::SkenBrezKode, true),
        flag("SKEN_ARHIVIRAJ_TIF", &S::ArhivirajDatoteke, false),
        flag("SKEN_NE_PRIKAZI_OCR_OBV", &S::NePrikazujOCROpozorila, false),
        flag("SKEN_BERI_KODO_DIREKTNO", &S::BeriCrtnoKodoDirektno, false),
        flag("SKEN_OCR_SAMO_NOVE_KODE", &S::IsciSamoNoveKode, false),
        flag("SKEN_BERI_KODO_ZBAR", &S::PreberiCrtnoKodoZBar, false),
        flag("SKEN_SKENIRAJ_V_OZADJU", &S::SkenirajVOzadju, false),
        text("SKEN_TEMP_MAPA", &S::TempImenik),
        text("SKEN_SYSTEM_DIR", &S::SysImenik),
        number("SKEN_FIRMA_IZBIRA_PODJETJA", &S::FirmaIzbiraPodjetja, 0),
        number("SKEN_TIFSIZE_COMPRESS", &S::SkenSizeCompress, 200),
        number("SKEN_STEVILO_PROCESORJEV", &S::SteviloOCRProcesorjev, 2),
        number("SKEN_TIP_PRIPENJANJA", &S::TipPripenjanja, 0, false),
        number("SKEN_PRIKAZ_PDF_NACIN", &S::PrikazPdfNacin, 0),
        number("SKEN_PRINT_COLOR_MODE", &S::PrintColorMode, 0),
        text("SKEN_GUMB_CAPTION", &S::GumbCaption, "#02"),
        text("SKEN_GUMB_HINT", &S::GumbHint, "Ura #03 (#01) #04"),
        text("SKEN_EZADEVA_WYRN", &S::EZadevaWyrn, "Račun #02 - #05"),
        number("SKEN_PDF_MAPA_TIP", &S::PDFizMapeTip, 0),
        flag("SKEN_ROCNO_ZAPIRANJE_DOK", &S::RocnoZapiranjeDok, false, false),
    };
    return list;
}

void read_mailbox(TSkenerMailbox& m, int index, bool from_parameters) {
    // The second mailbox uses the same names with "2" appended, so HOST_POP becomes HOST_POP2.
    const QString s = index == 0 ? QString() : QStringLiteral("2");
    auto get = [&](const QString& name) {
        return from_parameters ? parameter_text(name + s) : registry_text(name + s);
    };
    const bool p = from_parameters;
    auto str = [&](const char* name) { return get(QLatin1String(name)).value_or(QString()); };
    m.PopHost = str("HOST_POP");
    m.PopUser = str("USER_POP");
    m.PopPass = str("PASS_POP");
    // Missing values differ by source: the registry gives port 110 and deletion on, the parameters
    // give port 0 and deletion off.
    m.PopPort = as_int(get(QStringLiteral("PORT_POP")), p ? 0 : 110);
    m.PopSSL = as_int(get(QStringLiteral("SSL_POP")), 0);
    m.PopDel = as_bool(get(QStringLiteral("DELETE_POP")), !p);
    m.PopSamoPriloge = as_bool(get(QStringLiteral("SAMO_PRILOGE_POP")), false);
    // Only the first mailbox has a folder name; for the second the field is cleared.
    m.PopImapFolder = index == 0 ? str("IMAP_FOLDER_POP") : QString();
    m.NePrilogeTipDat = str("NE_TIP_DAT_POP");
}

QString without_trailing_delimiter(QString path) {
    while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\'))) path.chop(1);
    return path;
}

bool scan_flag(const char* name) { return as_bool(parameter_text(QLatin1String(name)), false); }

}  // namespace

QString scanner_settings_key() { return kKey; }

// The record is created with its declared defaults on the first call and lives until the program
// ends. Callers get a reference, so a later reading shows through to those who kept it.
TSkenerNastavitve& scanner_settings() {
    static TSkenerNastavitve settings;
    return settings;
}

void read_scanner_settings(TSkenerNastavitve& s) {
    if (!registry_key_exists(RegistryRoot::CurrentUser, kKey)) registry_create_key(RegistryRoot::CurrentUser, kKey);
    for (const Value& v : values()) v.set(s, registry_text(v.name), false);
    read_mailbox(s.Email[0], 0, false);
    read_mailbox(s.Email[1], 1, false);

    // For other users the field is not touched and keeps what it held before the call.
    if (current_company().user_id == -1) {
        QVariant stations;
        get_shared_parameter(QStringLiteral("ELEKTRONSKI_ARHIV_SKENPOSTAJE"), stations);
        s.SkenirnePostaje = stations.toString();
    }
    s.LokalniParametri = scan_flag("SKEN_LOKALNI_PARAMETRI");
    s.F12Nerazvrscene = scan_flag("SKEN_F12_NERAZVRSCENE");
    s.SkenPDFvTIFF = scan_flag("SKEN_PDF_V_TIFF");
    s.SkenTIFFvPDF = scan_flag("SKEN_TIFF_V_PDF");
    s.SkenKodaDobavnica = scan_flag("SKEN_KODA_DOBAVNICE");
    s.SkenOpisDokImeDat = scan_flag("SKEN_OPIS_IME_DATOTEKE");
    // Has to follow the registry pass, because the parameters replace values and do not merge: a
    // name missing there resets its field. The second mailbox stays as the registry gave it.
    if (s.LokalniParametri) {
        for (const Value& v : values())
            if (v.local) v.set(s, parameter_text(v.name), true);
        read_mailbox(s.Email[0], 0, true);
    }
    s.MapaJpgTif = without_trailing_delimiter(s.MapaJpgTif);
    s.PDFLokacija = without_trailing_delimiter(s.PDFLokacija);

    QVariant digits = 0;
    get_program_parameter(QStringLiteral("DOB_DOLZINA_STEVILKE"), digits);
    // The total length is 3 plus the configured digits, and only 7 to 18 is accepted. With 8
    // digits the length is 11; with 0 or unreadable text it is 3, so the length becomes 0 and
    // SkenKodaDobavnica is switched off, whatever was read for it above.
    s.LenKodaDobavnica = 3 + digits.toInt();
    if (s.LenKodaDobavnica < 7 || s.LenKodaDobavnica > 18) {
        s.LenKodaDobavnica = 0;
        s.SkenKodaDobavnica = false;
    }
}

}  // namespace zeter::scanning
