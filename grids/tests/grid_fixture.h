#pragma once
// What the grid tests share: an in-memory dataset of named fields, a form with a database
// grid or a cx grid view on it, the layout tables on a temporary embedded database as the
// default and the shared connection, and finding a parameter dialog's field by caption.

#include "core/memdata/mem_dataset.h"
#include "core/state/table_definitions.h"
#include "forms/binding/dataset_table_model.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include <QStringList>
#include <QTableView>
#include <QWidget>

#include <memory>

namespace zeter::paramdialog {
class TForm_ekran;
}

namespace zeter::grids {
class CxGridView;
}

namespace zeter::test {

std::unique_ptr<memdata::MemDataset> make_dataset(const QStringList& fields, int rows);

struct DbGridForm {
    DbGridForm(const QString& form_name, const QStringList& fields, int rows = 3);
    QWidget form;
    std::unique_ptr<memdata::MemDataset> data;
    DatasetTableModel model;
    QTableView* grid = nullptr;
    QStringList shown_fields() const;  // visible, in visual order
    QStringList all_fields() const;    // the model's columns in visual order
};

struct CxGridForm {
    CxGridForm(const QString& form_name, const QStringList& fields, int rows = 3);
    QWidget form;
    std::unique_ptr<memdata::MemDataset> data;
    DatasetTableModel model;
    grids::CxGridView* view = nullptr;
    QStringList shown_fields() const;  // visible, in visual order
};

// The program's definitions on a temporary database that is the default and the shared
// connection.
class LayoutDatabase {
public:
    LayoutDatabase();
    ~LayoutDatabase();
    TempDatabase db;
    TDatoteke defs;
    int count(const QString& sql);
};

// The texts of the recorded boxes, their line breaks and padding taken out.
QStringList message_texts(const std::vector<RecordedMessage>& messages);

QString field_of(paramdialog::TForm_ekran& dialog, const QString& caption);
QStringList dialog_lines(paramdialog::TForm_ekran& dialog);

}  // namespace zeter::test
