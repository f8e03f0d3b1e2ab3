#include "webservices/sync/sync_records.h"

#include "webservices/cloud/bounded_json.h"
#include "webservices/cloud/cloud_records.h"

#include <nlohmann/json.hpp>

#include <cmath>

NLOHMANN_JSON_NAMESPACE_BEGIN
template <>
struct adl_serializer<QString> {
    static void to_json(json& j, const QString& v) { j = v.toStdString(); }
    static void from_json(const json& j, QString& v) {
        if (j.is_null()) {
            v.clear();
            return;
        }
        v = QString::fromStdString(j.get<std::string>());
    }
};
template <>
struct adl_serializer<QDateTime> {
    static void to_json(json& j, const QDateTime& v) { j = zeter::cloud::cloud_date_time_text(v).toStdString(); }
    static void from_json(const json& j, QDateTime& v) {
        if (j.is_null()) {
            v = QDateTime();
            return;
        }
        const QString text = QString::fromStdString(j.get<std::string>());
        const auto parsed = zeter::cloud::parse_cloud_date_time(text);
        if (!parsed)
            throw zeter::cloud::CloudRecordError(
                QStringLiteral("Napaka v odgovoru strežnika: \"%1\" ni datum in čas.").arg(text));
        v = *parsed;
    }
};
NLOHMANN_JSON_NAMESPACE_END

namespace zeter::cloud {

using json = nlohmann::json;


NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TKontoSyncInfo, Sifra, Hash, HashDate)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TKontoSyncList, Sifra, Naziv, Saldakonto, Devizni, DavcniKonto, SMesto,
                                                SMesto1, SMesto2, SMesto3, VrstaKnjige, StranSaldakonti,
                                                StranDovoljenoKnjizenje)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TPartnerSyncInfo, Sifra, Davcna, Hash, HashDate)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TPartnerSyncList, Sifra, Naziv, Naziv2, Naslov, Posta, Davcna, Ident,
                                                Trr, DavcniZavezanec, Drzava, ImaDokumente, Maticna, Sektor)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TSmSyncInfo, Sifra, Hash, HashDate)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TSmSyncList, Sifra, Naziv, SM2, SM3, Neaktiven)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TSm2SyncList, Sifra, Naziv, SM1, Neaktiven)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TSm3SyncList, Sifra, Naziv, Neaktiven)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TDelitevPostavka, Sm, Sm2, Sm3, Delez, Hash, HashDate)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TDelitevSyncList, Sifra, Opis, Postavke)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TTipPFSyncInfo, Sifra, Naziv, KontoDebet, KontoKredit, Hash, HashDate)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TTipPFSyncList, Sifra, Naziv, KontoDebet, KontoKredit)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TEPrenosStatus, remoteDatabase, clientDatabase, message, isOk)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TEMAPIMergeDataTableColumns, columnName, columnType, isPrimaryKey,
                                                isAutoId)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TEMAPIMergeDataTableRows, rowValues)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TEMAPIMergeDataTables, rowBatchSize, tableName, tableColumns, tableRows)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TEMAPIMergeData, tables, tablesBase64Zip)

namespace {

QByteArray dump(const json& j) {
    const std::string s = j.dump(-1, ' ', false, json::error_handler_t::replace);
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

template <class R>
QByteArray sync_list_to_json(const std::vector<R>& list) {
    json j = json::array();
    for (const R& r : list) j.push_back(r);
    return dump(j);
}

template <class R>
std::vector<R> sync_list_from_json(const QByteArray& text) {
    if (text.trimmed().isEmpty()) return {};
    std::vector<R> out;
    try {
        read_bounded_json_array(text.constBegin(), text.constEnd(), sizeof(R),
                                [&out](json& e) { out.push_back(e.get<R>()); });
    } catch (const json::exception& e) {
        throw CloudRecordError(QStringLiteral("Napaka v odgovoru strežnika: ") + QString::fromUtf8(e.what()));
    }
    return out;
}

#define ZETER_SYNC_LIST(R)                                                  \
    template QByteArray sync_list_to_json<R>(const std::vector<R>& list); \
    template std::vector<R> sync_list_from_json<R>(const QByteArray& text);
ZETER_SYNC_LIST(QString)
ZETER_SYNC_LIST(int)
ZETER_SYNC_LIST(TKontoSyncInfo)
ZETER_SYNC_LIST(TKontoSyncList)
ZETER_SYNC_LIST(TPartnerSyncInfo)
ZETER_SYNC_LIST(TPartnerSyncList)
ZETER_SYNC_LIST(TSmSyncInfo)
ZETER_SYNC_LIST(TSmSyncList)
ZETER_SYNC_LIST(TSm2SyncList)
ZETER_SYNC_LIST(TSm3SyncList)
ZETER_SYNC_LIST(TDelitevSyncList)
ZETER_SYNC_LIST(TTipPFSyncInfo)
ZETER_SYNC_LIST(TTipPFSyncList)
#undef ZETER_SYNC_LIST

QByteArray to_json(const TEMAPIMergeData& data) { return dump(json(data)); }

QByteArray tables_to_json(const std::vector<TEMAPIMergeDataTables>& tables) { return dump(json(tables)); }

bool read_prenos_status(const QByteArray& text, TEPrenosStatus& status) {
    const json j = parse_bounded_json_or_discarded(text.constBegin(), text.constEnd());
    if (j.is_discarded() || !j.is_object()) return false;
    try {
        status = j.get<TEPrenosStatus>();
    } catch (const json::exception&) {
        return false;
    }
    return true;
}

}  // namespace zeter::cloud
