#pragma once
// The choose-a-row list of a table-code field: code and name in two columns, opened on
// the current code; Enter or a double click chooses, Esc gives up.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QWidget;

namespace zeter::paramdialog {

struct CodeRow {
    int code = 0;
    QString name;
};

std::optional<int> pick_code(QWidget* parent, const QString& caption, const QStringList& headers,
                             const std::vector<CodeRow>& rows, int current);

}  // namespace zeter::paramdialog
