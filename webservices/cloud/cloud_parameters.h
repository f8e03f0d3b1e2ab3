#pragma once
// The program parameters the cloud routines read, by program code: "TQ" reads the
// general-ledger program's row, an empty code the running program's store (which also
// holds the shared rows). In this program the getter answers nothing, so every value is
// empty and no cloud routine calls out.

#include <QString>
#include <QVariant>

namespace zeter::cloud {

QVariant cloud_parameter(const QString& name, const QString& program = {}, QChar type = u'C');
QString cloud_parameter_text(const QString& name, const QString& program = {});
// A number; an empty or non-numeric value gives 0.
int cloud_parameter_int(const QString& name, const QString& program = {});

}  // namespace zeter::cloud
