/*
 * Turns the engine's English error text into a Slovenian sentence for the user. A table of known
 * pieces is searched in order for the sentence, and the full text is that sentence followed by the
 * engine's own words, so the detail is kept even when no piece matches.
 */
#include "core/db/engine_messages.h"

namespace zeter::db {

namespace {

// One row of the table. The part is compared as Latin-1 and the sentence is read as UTF-8, so only
// the sentence may hold letters such as č or š.
struct KnownMessage {
    const char* part;  // a piece of the engine's text, any case
    const char* sentence;
};
// The more particular pieces first.
const KnownMessage kKnown[] = {
    {"Unable to complete network request to host", "Povezava s podatkovnim strežnikom ni uspela: strežnik ni dosegljiv."},
    {"Error reading data from the connection", "Povezava s podatkovnim strežnikom je bila prekinjena."},
    {"Error writing data to the connection", "Povezava s podatkovnim strežnikom je bila prekinjena."},
    {"connection shutdown", "Povezava s podatkovnim strežnikom je bila prekinjena."},
    {"operation was cancelled", "Operacija na podatkovni bazi je bila prekinjena."},
    {"Your user name and password are not defined", "Uporabniško ime ali geslo za podatkovni strežnik ni pravilno."},
    {"no permission for", "Uporabnik nima pravic za to operacijo na podatkovni bazi."},
    {"unsupported on-disk structure", "Podatkovna baza je iz druge verzije strežnika (nepodprta struktura)."},
    {"shutdown", "Podatkovna baza je zaustavljena (ShutDown)."},
    {"I/O error during", "Datoteke podatkovne baze ni mogoče odpreti."},
    {"is not a valid database", "Datoteka ni podatkovna baza."},
    {"lock conflict", "Podatke trenutno spreminja drug uporabnik (konflikt zaklepanja)."},
    {"deadlock", "Podatke trenutno spreminja drug uporabnik (konflikt zaklepanja)."},
    {"violation of PRIMARY or UNIQUE KEY", "Zapis s tem ključem že obstaja."},
    {"violation of FOREIGN KEY", "Zapis je povezan z drugimi podatki."},
    {"Table unknown", "Tabela v podatkovni bazi ne obstaja."},
    {"Column unknown", "Polje v podatkovni bazi ne obstaja."},
    {"Dynamic SQL Error", "Napaka v SQL stavku."},
};

}  // namespace

// The first row found in the text wins, so row order matters: "connection shutdown" must stand
// before "shutdown", or a broken connection would be reported as a database that is shut down.
// Empty when no row matches.
QString engine_error_sentence(const QString& engine_text) {
    for (const KnownMessage& k : kKnown)
        if (engine_text.contains(QLatin1String(k.part), Qt::CaseInsensitive)) return QString::fromUtf8(k.sentence);
    return {};
}

QString engine_error_text(const QString& engine_text) {
    const QString detail = engine_text.trimmed();
    // Blank text gives an empty result, not the general sentence, so a caller can tell that there
    // was nothing to report.
    if (detail.isEmpty()) return {};
    QString sentence = engine_error_sentence(detail);
    if (sentence.isEmpty()) sentence = QStringLiteral("Napaka podatkovnega strežnika.");
    // For "deadlock" this gives the lock conflict sentence, a blank line and then "Sporočilo
    // strežnika: deadlock".
    return sentence + QStringLiteral("\r\n\r\nSporočilo strežnika: ") + detail;
}

}  // namespace zeter::db
