#pragma once
// The records of the synchronisation service. Inside the packed lists every field is one
// JSON key spelled as the field; times are ISO 8601 ("yyyy-mm-ddThh:nn:ss.zzzZ" written
// from the stored value). Reading fills the keys the text carries; a missing key keeps
// the default, a value of the wrong JSON type is a CloudRecordError.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

namespace zeter::cloud {

struct TKontoSyncInfo {
    QString Sifra;
    QString Hash;
    QDateTime HashDate;
};

struct TKontoSyncList {
    QString Sifra;
    QString Naziv;
    int Saldakonto = 0, Devizni = 0, DavcniKonto = 0, SMesto = 0, SMesto1 = 0, SMesto2 = 0, SMesto3 = 0,
        VrstaKnjige = 0, StranSaldakonti = 0, StranDovoljenoKnjizenje = 0;
};

struct TPartnerSyncInfo {
    int Sifra = 0;
    QString Davcna;
    QString Hash;
    QDateTime HashDate;
};

struct TPartnerSyncList {
    int Sifra = 0;
    QString Naziv, Naziv2, Naslov, Posta, Davcna, Ident, Trr;
    int DavcniZavezanec = 0, Drzava = 0, ImaDokumente = 0;
    QString Maticna, Sektor;
};

// The info element of SM, SM2, SM3 and the distribution keys.
struct TSmSyncInfo {
    int Sifra = 0;
    QString Hash;
    QDateTime HashDate;
};
using TSm2SyncInfo = TSmSyncInfo;
using TSm3SyncInfo = TSmSyncInfo;
using TDelitevSyncInfo = TSmSyncInfo;

struct TSmSyncList {
    int Sifra = 0;
    QString Naziv;
    int SM2 = 0, SM3 = 0, Neaktiven = 0;
};

struct TSm2SyncList {
    int Sifra = 0;
    QString Naziv;
    int SM1 = 0, Neaktiven = 0;
};

struct TSm3SyncList {
    int Sifra = 0;
    QString Naziv;
    int Neaktiven = 0;
};

struct TDelitevPostavka {
    int Sm = 0, Sm2 = 0, Sm3 = 0;
    double Delez = 0;
    QString Hash;
    QDateTime HashDate;
};

struct TDelitevSyncList {
    int Sifra = 0;
    QString Opis;
    std::vector<TDelitevPostavka> Postavke;
};

struct TTipPFSyncInfo {
    int Sifra = 0;
    QString Naziv, KontoDebet, KontoKredit, Hash;
    QDateTime HashDate;
};

struct TTipPFSyncList {
    int Sifra = 0;
    QString Naziv, KontoDebet, KontoKredit;
};

// Code lists sent to the data calls.
using TKontoList = std::vector<QString>;
using TCodeList = std::vector<int>;  // partners, SM, SM2, SM3, distribution keys, document types

struct TEPrenosStatus {
    int remoteDatabase = 0;
    int clientDatabase = 0;
    QString message;
    bool isOk = false;
};

struct TEMAPIMergeDataTableColumns {
    QString columnName;
    QString columnType;
    bool isPrimaryKey = false;
    bool isAutoId = false;
};

struct TEMAPIMergeDataTableRows {
    std::vector<QString> rowValues;
};

struct TEMAPIMergeDataTables {
    int rowBatchSize = 0;
    QString tableName;
    std::vector<TEMAPIMergeDataTableColumns> tableColumns;
    std::vector<TEMAPIMergeDataTableRows> tableRows;
};

struct TEMAPIMergeData {
    std::vector<TEMAPIMergeDataTables> tables;
    QString tablesBase64Zip;
};

// A JSON array of records (compact text) and back; an empty or blank text reads as an
// empty array. Defined for every record above, for QString and for int.
template <class R>
QByteArray sync_list_to_json(const std::vector<R>& list);
template <class R>
std::vector<R> sync_list_from_json(const QByteArray& text);
// The same from the packed text of a list (sync_packing.h), read as it inflates: a list
// refused by its bounds is refused before the rest of it is inflated. Bad packing raises
// the unpacking's CloudRecordError.
template <class R>
std::vector<R> sync_list_from_packed(const QByteArray& packed);

QByteArray to_json(const TEMAPIMergeData& data);
QByteArray tables_to_json(const std::vector<TEMAPIMergeDataTables>& tables);
// The merge answer of partners; false when the text is no such object.
bool read_prenos_status(const QByteArray& text, TEPrenosStatus& status);

}  // namespace zeter::cloud
