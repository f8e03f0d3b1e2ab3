#pragma once
// The data web-service module: the operations of IDM_Data as plain methods, out
// parameters by reference, result texts as the service answers them. This program
// hosts no SOAP endpoint; a module lives for one request and keeps no connection
// between calls. Packets are ours (webservices/datamodule/data_packet.h).
#include "webservices/datamodule/service_settings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <stdexcept>

namespace zeter::db {
class Connection;
}
namespace zeter {
struct DatabaseInfoItems;
}

namespace zeter::webservices {

// The errors the service ends a call with as a fault of the SOAP layer.
class ServiceFault : public std::runtime_error {
public:
    explicit ServiceFault(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

extern const QString kWrongSession;   // "Napačna identifikacija seje! ..."
extern const QString kBadlyEncoded;   // "Neveljavno kodiran ukaz!!!"

// The encoding check: the upper-cased text holds DELETE, SELECT, UPDATE or INSERT.
bool passes_encoding_check(const QString& sql);
// Texts scrambled with encrypt_text under the service key, as 8-bit text.
QString decode_service_text(const QString& text, std::uint16_t key);
QString encode_service_text(const QString& text, std::uint16_t key);
// A location names a database inside one of the folders (a "host:" or "host/port:"
// prefix is left aside).
bool location_inside(const QString& location, const QStringList& folders);
// The two delete codes of GetErrorLog for a time: the module-folder log's and the guard log's.
QString delete_code(const QString& word, const QDateTime& time, const ServiceSettings& s);
// Appends "dd.mm.yyyy hh:nn:ss - text" to MerkoDataGuard.log in the user's temporary
// folder in one write; a line that cannot be written is dropped.
void write_guard_log(const QString& text);
// Empty when the user's temporary folder cannot be had.
QString guard_log_path();
// PridobiIBInfo's XML: "data" (PropFormat "node") / "TVIBInfo" / one element per property,
// lists with "Count" and "l<n>" lines.
QString database_info_xml(const DatabaseInfoItems& items);

class TDM_Data {
public:
    explicit TDM_Data(ServiceSettings settings = read_service_settings());
    ~TDM_Data();
    TDM_Data(const TDM_Data&) = delete;
    TDM_Data& operator=(const TDM_Data&) = delete;

    void PrenesiDataSet(const QString& lokacija, const QString& uporabnik, const QString& geslo,
                        const QString& SQLTekst, QByteArray& PodatkiData, QString& Rez, const QString& ASession,
                        bool NoErrorPost, bool RetainServerOrder);
    void PrenesiArrayOfDataSet(const QString& lokacija, const QString& uporabnik, const QString& geslo,
                               const QStringList& SQLTekst, QList<QByteArray>& PodatkiData, QString& Rez,
                               const QString& ASession);
    void Q_TmpWebExecute(const QString& lokacija, const QString& uporabnik, const QString& geslo,
                         const QString& ASql, QString& Rez, const QString& ASession);
    void Q_TmpNoParam(const QString& lokacija, const QString& uporabnik, const QString& geslo, const QString& ASql,
                      QString& Rez, const QString& ASession);
    void ShraniPodatke(const QString& ASession, const QString& lokacija, const QString& uporabnik,
                       const QString& geslo, const QString& ATabelaMaster, const QString& ATabelaDetail,
                       const QString& ATabelaProsto1, const QString& ATabelaProsto2, const QByteArray& APodatkiMaster,
                       const QByteArray& APodatkiDetail, const QByteArray& APodatkiProsto1,
                       const QByteArray& APodatkiProsto2, bool& Shranjeno, QString& Opis_napake);
    void ShraniDataSet(const QString& lokacija, const QString& uporabnik, const QString& geslo,
                       const QString& imetabele, const QByteArray& PodatkiData, QString& Rez, const QString& ASession);
    void ShraniDataSetBLOB(const QString& OdbcDSN, const QString& uporabnik, const QString& geslo,
                           const QString& imetabele, const QByteArray& PodatkiData, QString& Rez,
                           const QString& ASession);
    void KreirajBazo(const QString& ALokalnaPot, const QString& AStevBaze, const QString& ALokacija,
                     const QString& Auporabnik, const QString& AGeslo, QString& ARez);
    void TestirajKonekcijo(const QString& lokacija, const QString& uporabnik, const QString& geslo, QString& Rez,
                           const QString& ASession);
    void GetDLLVersion(QString& datumverzije);
    void SifrantSpremenjen(const QString& ALokacija, const QString& AUporabnik, const QString& AGeslo, int& ALocal,
                           const QString& AIme_Sifranta, const QString& ASifra, const QString& ANaziv, bool& ARez,
                           QString& ANapaka);
    void PridobiIBInfo(const QString& Alokacija, const QString& Auporabnik, const QString& Ageslo, QString& AXML,
                       QString& ARez);
    void PreberiShraniDatoteko(const QString& AImeDatoteke, QByteArray& ADatoteka, int AKaj, const QString& ASession);
    void GetErrorLog(QByteArray& Data, const QString& BrisiCode, const QDateTime& BrisiTime);
    void RestartIIS(const QString& Code, const QDateTime& RestartTime, QString& rez);
    void UpdateDlls(const QString& Code, const QDateTime& UpdateTime, QString& rez);
    void GetCodeTime(QDateTime& CodeTime);
    void GetRealDllVersion(double& Version);

    // "OK" or the message of the last row the database refused.
    const QString& error_shrani() const { return Error_Shrani; }

private:
    ServiceSettings s_;
    std::unique_ptr<db::Connection> conn_;
    QString Error_Shrani = QStringLiteral("OK");

    bool session_ok(const QString& session) const;
    QString OdpriLocalPovezavo(const QString& lokacija, const QString& uporabnik, const QString& geslo, int dialect);
    void close_connection();
    QString dec(const QString& t) const { return decode_service_text(t, s_.text_key); }
    QString module_file(const QString& name) const;
};

}  // namespace zeter::webservices
