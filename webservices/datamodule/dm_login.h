#pragma once
// The login web-service module: the operations of IDMLogin as plain methods. It
// connects to the web database named in webmerko.ini (module folder) when it is made
// and keeps that connection for its one request.
#include "webservices/datamodule/service_settings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>

namespace zeter::db {
class Connection;
}

namespace zeter::webservices {

// Web-service settings and connection parameters of the settings unit: declared for
// the clients' sake; the program keeps one empty global of each and never uses them.
struct TVWSSinhroNastavitve {
    bool Vklop = false, PrecRestore = false;
    QString MailStranka, MailServis;
    int StevilkaBaze = 0;
    bool RacunovodskiServis = false;
    QString PotDoBaze;
};
struct TVWSNastavitve {
    TVWSSinhroNastavitve Sinhro;
    struct {
        QString MailNarocilaKupca, OblikaNarocilaKupca, MailDobavnica, OblikaDobavnica, MailDobDob, OblikaDobDob,
            MailDN, OblikaDN, MailPredracun, OblikaPredracun, MailRacun, OblikaRacun, MailIntPrenos,
            OblikaIntPrenos;
    } PosiljanjeDokumentovEMail;
    struct {
        QString OblikaNarocilaKupca, OblikaDobavnica, OblikaDobDob, OblikaDN, OblikaPredracun, OblikaRacun,
            OblikaIntPrenos, IntTipiNeTiskaj;
        int StkopijNarocilaKupca = 0, StkopijDobavnica = 0, StkopijDobDob = 0, StkopijDN = 0, StkopijPredracun = 0,
            StkopijRacun = 0, StkopijIntPrenos = 0;
        int DuplexNarocilaKupca = 0, DuplexDobavnica = 0, DuplexDobDob = 0, DuplexDN = 0, DuplexPredracun = 0,
            DuplexRacun = 0, DuplexIntPrenos = 0;
        QString ImeTiskalnika;
    } TiskanjeDokumentov;
    struct {
        QString OblikaNarocilaKupca, OblikaDobavnica, OblikaDN;
        int TipPrilogeDN = 0;
        QString OblikaPredracun, OblikaRacun, OblikaIntPrenos;
    } DokumentiPriloge;
    struct {
        bool VnosDob = false, ObdelavaDob = false, VnosInt = false, ObdelavaInt = false;
        QString PosljiTipInt, OblikaInt, OblikaDob, MailZadeva, MailObvestilo;
        bool UpostevajOblikoPartnerja = false;
    } DobIntPosljanjeMail;
};
struct TConnParams {
    QString DBPath, ServerPath;
    bool DBPathSet = false;
    int StevilkaPodjetja = 0, PodatkiLeto = 0;
    QString DbExt;
    bool Linux = false;
};
extern TVWSNastavitve VWSNastavitve;
extern TConnParams ConnParams;

class TDMLogin {
public:
    explicit TDMLogin(ServiceSettings settings = read_service_settings());
    ~TDMLogin();
    TDMLogin(const TDMLogin&) = delete;
    TDMLogin& operator=(const TDMLogin&) = delete;

    // "OK", or why the web database could not be opened.
    const QString& ConnStatus() const { return conn_status_; }
    // A value of webmerko.ini, or the text that says why there is none.
    QString PreberiIniVrednost(const QString& key) const;

    void PrenesiDataSet(const QString& SQLTekst, QByteArray& PodatkiData, QString& Rez, const QString& ASession);
    void PrenesiDataSetFirme(const QString& Lokacija, const QString& SQLTekst, QByteArray& PodatkiData,
                             QString& Rez, const QString& Uporabnik, const QString& Geslo, const QString& ASession);
    void WriteToLog(int ID, int zolt_sifra, const QString& zolt_geslo, const QString& zolt_davcna, const QString& IP,
                    const QString& Uporabnisko_Ime, const QDateTime& Datum, QString& Rez);
    void IzvediLoginSQL(const QString& sqltekst, QString& Rez, const QString& ASession);
    void PridobiDefaultUporabnikGeslo(QString& Uporabnik, QString& Geslo, QString& Rez, const QString& ASession);
    void ShraniDataSet(const QString& imetabele, const QByteArray& PodatkiData, QString& Rez, const QString& ASession);
    void PreberiMapDir(const QString& MerkoDir, QString& MapDir, QString& Rez);
    void GetDLLVersion(QString& datumverzije);
    void GetRealDllVersion(double& Version);

private:
    ServiceSettings s_;
    std::unique_ptr<db::Connection> web_;
    std::unique_ptr<db::Connection> firme_;
    QString conn_status_;

    bool session_ok(const QString& session) const;
    QString OdpriLocalPovezavo(const QString& lokacija);
    QString ini_path() const;
};

}  // namespace zeter::webservices
