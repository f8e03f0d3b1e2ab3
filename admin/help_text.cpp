/*
 * Builds the command-line help as a list of lines and joins them into one text. The version label
 * is made separately and passed in, so the lines themselves do not read the program's version or
 * date. The batch words are plain literals, not taken from the code that parses the command line,
 * so a new or changed word needs its line edited here by hand.
 */
#include "admin/help_text.h"

#include "core/paths/database_names.h"
#include "core/startup/core_startup.h"
#include "core/state/company_state.h"
#include "core/text/text_helpers.h"

namespace zeter {

// The date comes from the current company's state, so that must be filled in before the call. With
// no valid date the label ends in the space after the version.
QString program_version_label() {
    const QDateTime date = current_company().datum_programa;
    return QStringLiteral("V-") + file_version(false, true, {}, true) + u' ' +
           (date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString());
}

// The label goes into the title unchanged: "V-5 01.02.2024" gives "ZETER (V-5 01.02.2024) -
// Parametri programa".
QStringList help_text_lines(const QString& version_label) {
    // One separator serves all the sections; some text lines are longer than its 80 characters,
    // and nothing here wraps them.
    const QString dashes = repeat_char(u'-', 80);
    // Both database names go through database_file_name, so the help shows the names that function
    // gives and not fixed ones.
    const QString zaviz = database_file_name(QStringLiteral("Firme.fdb"), -1);
    const QString ime = database_file_name(QStringLiteral("ime.fdb"), -1);
    return {
        QStringLiteral("ZETER (") + version_label + QStringLiteral(") - Parametri programa"),
        dashes,
        QStringLiteral("INI - Program podjetja zapiše v Merko.ini (in ") + zaviz + u')',
        QStringLiteral("INI INI - Program bere in piše podjetja v Merko.ini"),
        QStringLiteral("IbUser  - Instalacija IB userja MERKO"),
        QStringLiteral("FbUser  - Instalacija FB userja MERKO"),
        QStringLiteral("Public  - Instalacija userja PUBLIC"),
        QStringLiteral("KX      - Program naredi kopijo številka X"),
        dashes,
        QStringLiteral("Arhiv   - Program naredi avtomatski arhiv vseh podjetij (kjer arhiv tisti dan še ni bil narejen)"),
        QStringLiteral("ArhivRw - Program naredi avtomatski arhiv vseh podjetij (prepiše tudi že obstoječe dnevne arhive)"),
        QStringLiteral("ArhivVse - Avtomatski arhiv vseh podjetij (tudi tistih, ki imajo v nastavitvah izklopljeno arhiviranje)"),
        QStringLiteral("ArhivRwVse - Program naredi avtomatski arhiv vseh podjetij (kot velja za ArhivRw in ArhivVse)"),
        QStringLiteral("Arhiv Mapa P1 (P2) - Program naredi arhiv v Mapo za podjetje P1 (do P2; tudi za ArhivRw in ArhivVse)"),
        QStringLiteral("(Parametri za Arhiv se lahko napišejo tudi s podvezaji: ARHIV_RW, ARHIV_VSE, ARHIV_RW_VSE)"),
        QStringLiteral("(Primer: Zeter Arhiv C:\\TempArh 11: program bo naredil arhiv v mapo za podjetje 11, če dnevni arhiv še ne obstaja)"),
        QStringLiteral("(Primer: Zeter ArhivRw C:\\TempArh 11 20: program bo naredil avtomatski arhiv v mapo za podjetja od 11 do 20)"),
        dashes,
        QStringLiteral("MenjajVerzijo ImeProg - Program naredi menjavo nove verzije programa z interneta"),
        QStringLiteral("(Po uspešni/neuspešni menjavi se okno z obvestilom samodejno zapre po 20 sekundah)"),
        dashes,
        QStringLiteral("Prenos x\\") + ime + QStringLiteral(" c:\\dir\\") + ime + QStringLiteral(" - Prenos podatkov (x=stevilka podjetja)"),
        dashes,
        QStringLiteral("SqlScript - zapis SQL ukazov (QTMP) v SCRIPT datoteko"),
        QStringLiteral("OpenSqlScript - zapis vseh SQL ukazov v SCRIPT datoteko"),
        dashes,
        QStringLiteral("ArhResFb4 StaraBaza NovaBaza - Arhiv baze z (Embeded) FB-2.5 in Restore z (aktivnim) FB-4.0"),
        dashes,
        QStringLiteral("Servisno_Geslo N - Servisno geslo N (1-4) s standardnega vhoda, shranjeno kot zgoščena vrednost"),
        dashes,
    };
}

// The list ends with a separator, so the joined text ends in dashes.
QString help_text(const QString& version_label) { return help_text_lines(version_label).join(QStringLiteral("\r\n")); }

}  // namespace zeter
