/*
 * Holds the process-wide slot for a table-code chooser, and a built-in two-column list dialog. The
 * slot is a function-local static created on first use, so start-up code elsewhere may fill it in
 * any order; the enrolled probe reports whether it is filled. set_table_code_chooser swaps the new
 * chooser in and returns the previous one, which lets a caller restore it. pick_code touches none
 * of this: it runs modally on the rows it is handed.
 */
#include "paramdialog/ekran/code_pick_dialog.h"

#include "core/registration/registration_points.h"

#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zeter::paramdialog {

namespace {

TableCodeChooser& chooser() {
    static TableCodeChooser c;
    return c;
}

const bool enrolled = enrol_registration_point("table_code_chooser", [] { return static_cast<bool>(chooser()); });

}  // namespace

TableCodeChooser set_table_code_chooser(TableCodeChooser c) {
    (void)enrolled;
    std::swap(chooser(), c);
    return c;
}

const TableCodeChooser& table_code_chooser() { return chooser(); }

std::optional<int> pick_code(QWidget* parent, const QString& caption, const QStringList& headers,
                             const std::vector<CodeRow>& rows, int current) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("code_pick"));
    dialog.setWindowTitle(caption);
    auto* table = new QTableWidget(int(rows.size()), 2, &dialog);
    table->setObjectName(QStringLiteral("rows"));
    table->setHorizontalHeaderLabels(headers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    int at = 0;
    for (int i = 0; i < int(rows.size()); ++i) {
        table->setItem(i, 0, new QTableWidgetItem(QString::number(rows[i].code)));
        table->setItem(i, 1, new QTableWidgetItem(rows[i].name));
        // With duplicate codes the last matching row wins; without a match the first row stays
        // selected.
        if (rows[i].code == current) at = i;
    }
    if (!rows.empty()) table->selectRow(at);
    QObject::connect(table, &QTableWidget::cellDoubleClicked, &dialog, &QDialog::accept);
    QObject::connect(table, &QTableWidget::activated, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(table);
    dialog.resize(480, 360);
    // An empty list yields nullopt even when the dialog was accepted.
    if (dialog.exec() != QDialog::Accepted || rows.empty() || table->currentRow() < 0) return std::nullopt;
    return rows[size_t(table->currentRow())].code;
}

}  // namespace zeter::paramdialog
