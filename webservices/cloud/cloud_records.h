#pragma once
// The records of the cloud platform's REST interface. Each field is one JSON key spelled
// as the field (case kept); every field is written, date-times as
// "yyyy-mm-ddThh:nn:ss.zzzZ" from the stored value unchanged. Reading fills the fields
// whose keys the text carries and ignores the others; a value of the wrong JSON type is
// a CloudRecordError naming the key. One mapping table per record (cloud_records.cpp).

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

namespace zeter::cloud {

// Every failure of the cloud layer; the message is the user text.
class CloudError : public std::runtime_error {
public:
    explicit CloudError(const QString& message);
    const QString& message() const { return message_; }
    // The name shown before the message in the hooks' boxes.
    virtual QString type_name() const { return QStringLiteral("CloudError"); }

private:
    QString message_;
};

// No response arrived (no connection, certificate refused, answer too large).
class CloudTransportError : public CloudError {
public:
    using CloudError::CloudError;
    QString type_name() const override { return QStringLiteral("CloudTransportError"); }
};

// "type - message" of any error of the cloud layer (or another exception).
QString cloud_error_text(const std::exception_ptr& error);

// The platform answered with a status outside 200 to 299, or the client is not logged in.
class CloudCallError : public CloudError {
public:
    CloudCallError(const QString& message, int status) : CloudError(message), status_(status) {}
    int status() const { return status_; }
    QString type_name() const override { return QStringLiteral("CloudCallError"); }

private:
    int status_;
};

// A text that is not JSON, or a value of the wrong type for its field.
class CloudRecordError : public CloudError {
public:
    using CloudError::CloudError;
    QString type_name() const override { return QStringLiteral("CloudRecordError"); }
};

// Extra field: a name and any value (text, number, Boolean; an invalid QVariant is null).
struct TDodatnoPolje {
    QString naziv;
    QVariant vrednost;
};

struct TAuthRequestParams {
    QString MerkoDelphi;
    int IdBaze = 0;
};

struct TAuthRequest {
    QString username;
    QString password;
    QString taxNumber;
    int year = 0;
    QString Key;
    TAuthRequestParams params;
};

struct TTrrResponse {
    QString stevilkaTrr;
    QString sedezPrejemnika;
    QString bic;
    int sifraDrzave = 0;
    QString imeBanke;
    int jeTujRacun = 0;
};

struct TProdajalnaResponse {
    int kupec = 0;
    int sifra = 0;
    QString naziv;
    QString naziv2;
    QString naslov;
    QString posta;
    int drzava = 0;
    std::vector<TDodatnoPolje> dodatnaPolja;
};

struct TEMAPIPartner {
    int sifra = 0;
    QString naziv;
    QString naziv2;
    QString naslov;
    QString posta;
    int drzava = 0;
    int davcniZavezanec = 0;
    QString ident;
    QString davcna;
    int tip = 0;
    QString maticna;
    QString telefon;
    QString telefaks;
    QString email;
    QString gsm;
    QString sektor;
    std::vector<TDodatnoPolje> dodatnaPolja;
    std::vector<TTrrResponse> trr;
    std::vector<TProdajalnaResponse> prodajalne;
    qint64 loG_AUTO_ID = 0;
    int loG_SIFRA_OLD = 0;
    QDateTime loG_DATUM;
    int loG_TIP = 0;
};

struct TEMAPIPartnerZR {
    QString stevilkaTrr;
    QString sedezPrejemnika;
    QString bic;
    int sifraDrzave = 0;
    QString imeBanke;
    int jeTujRacun = 0;
};

struct TEMAPIPartnerVnos {
    int tipStevilcenja = 0;  // 0: keep sifra, 1: the platform assigns the code
    int sifra = 0;
    QString naziv;
    QString naziv2;
    QString naslov;
    QString posta;
    int drzava = 0;
    QString maticna;
    int tip = 0;
    QString davcna;
    int davcniZavezanec = 0;
    QString ident;
    QString telefon;
    QString telefaks;
    QString gsm;
    QString email;
    QString sektor;
    std::vector<TDodatnoPolje> dodatnaPolja;
    std::vector<TEMAPIPartnerZR> trr;
};

struct TEMAPIPartnerZRVnos {
    int partner = 0;
    QString stevilkaTrr;
    QString sedezPrejemnika;
    QString bic;
    int sifraDrzave = 0;
    QString imeBanke;
    int jeTujRacun = 0;
};

struct TEMAPIDobiAktivnaPolja {
    QString ImePrograma;
    QString tabela;
    QString polje;
    QString labela;
    QString sifrant;
    QString tip;
    int dolzina = 0;
    QString mozniVnos;
};

struct TSifrantSpremeniSifroRequest {
    QString tabela;
    QString poljeSifra;
    int sifraFrom = 0;
    int sifraTo = 0;
};

struct TEMAPISifrantUpdateBase {
    int sifra = 0;
    std::vector<TDodatnoPolje> dodatnaPolja;
};

struct TEMAPIPrilogeDokumentVsebina_2 {
    qint64 autoId = 0;
    qint64 idDok = 0;
    int stran = 0;
    QString nazivDatoteke;
    QString ocrTekst;
    QByteArray ocrPozicijeAsBase64;  // Base64 text as it came
    QString crtnaKoda;
    QString izvornaDatoteka;
    int tipPriloge = 0;
    QByteArray vsebinaAsBase64;      // Base64 text as it came
};

struct TEMAPIPrilogeDokument_2 {
    qint64 idDok = 0;
    QString crtnaKoda;
    int zaporedna = 0;
    QDateTime datUra;
    bool razporejen = false;
    int revizija = 0;
    int steviloStrani = 0;
    bool shranjen = false;
    QString vezaMapa;
    int sifraMapa = 0;
    QString uporabnik;
    QString postaja;
    qint64 eHrambaId = 0;
    QString imePrograma;
    QString opomba;
    std::vector<TEMAPIPrilogeDokumentVsebina_2> dokumentVsebina;
};

struct TEMAPIPrilogeArray_2 {
    std::vector<TEMAPIPrilogeDokument_2> dokumenti;
};

struct TEMAPIVeza {
    int Stevilka = 0;
    int Leto = 0;
    int Tip = 0;
    int Stevilka2 = 0;
    int VrstaKnjige = 0;
};

struct TEMAPIVezaRequest {
    std::vector<TEMAPIVeza> Request;
};

// The compact JSON text of a record.
QByteArray to_json(const TAuthRequest& r);
QByteArray to_json(const TEMAPIPartnerVnos& r);
QByteArray to_json(const TEMAPIPartnerZRVnos& r);
QByteArray to_json(const TSifrantSpremeniSifroRequest& r);
QByteArray to_json(const TEMAPISifrantUpdateBase& r);
QByteArray to_json(const TEMAPIVezaRequest& r);
QByteArray to_json(const TEMAPIPartner& r);
QByteArray to_json(const TEMAPIPrilogeArray_2& r);

// A JSON object read into a record, or a JSON array into a list of records; the text is
// taken (moved in) so that large strings are not held twice. Throws CloudRecordError.
void from_json(QByteArray text, TEMAPIPartnerVnos& r);
void from_json(QByteArray text, TEMAPIPrilogeArray_2& r);
void from_json(QByteArray text, TEMAPIPartner& r);
void from_json(QByteArray text, std::vector<TEMAPIPartner>& r);
void from_json(QByteArray text, std::vector<TEMAPIDobiAktivnaPolja>& r);

// "yyyy-mm-ddThh:nn:ss.zzzZ" of the stored value; an invalid one is the zero date-time.
QString cloud_date_time_text(const QDateTime& value);
// An ISO 8601 text: as it stands without a zone or with "Z", brought to UTC with an
// explicit offset ("+05:00", "-0130", "+05"); an empty text is an invalid date-time;
// nullopt for a text that is not ISO 8601.
std::optional<QDateTime> parse_cloud_date_time(const QString& text);

}  // namespace zeter::cloud
