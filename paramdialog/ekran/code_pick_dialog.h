#pragma once
// The choose-a-row list of a table-code field: code and name in two columns, opened on
// the current code; Enter or a double click chooses, Esc gives up.

#include <QString>
#include <QStringList>

#include <functional>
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

// The code-list library's choose-a-row list, registered at start-up: it runs the
// statement (code first, name second) on the connection and opens on the current code.
// While nothing fills the point, the table-code field reads the rows and uses pick_code.
struct TableCodeChoice {
    QString caption;
    QString sql;
    QString connection;
    QString code_field;
    QStringList headers;
    int current = 0;
    bool na_prvi_zapis = true;  // no row with the current code: start on the first row
};
// The chosen code; nullopt when nothing was chosen (a failure is shown by the chooser).
using TableCodeChooser = std::function<std::optional<int>(QWidget* parent, const TableCodeChoice& choice)>;
TableCodeChooser set_table_code_chooser(TableCodeChooser chooser);  // returns the previous one
const TableCodeChooser& table_code_chooser();

}  // namespace zeter::paramdialog
