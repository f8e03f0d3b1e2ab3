#pragma once
// odpri_qx with values: the statement's "?" are bound, in order, to params, so typed
// values never become part of the SQL text.

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <vector>

namespace zeter::db {
class Dataset;
}
namespace zeter::memdata {
class MemDataset;
}

namespace zeter {

bool odpri_qx_params(const QString& sql, std::unique_ptr<memdata::MemDataset>& result,
                     const std::vector<db::Dataset*>& datasets, const QStringList& aliases,
                     const QVariantList& params);

}  // namespace zeter
