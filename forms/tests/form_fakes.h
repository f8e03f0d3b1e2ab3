#pragma once
// Recording stand-ins for the services that later libraries register: the grid-settings
// handlers, the parameter dialog and the report object. Each guard installs its factory
// for its scope and restores the previous one afterwards.

#include "forms/interfaces/grid_handlers.h"
#include "forms/interfaces/param_dialog.h"
#include "forms/interfaces/report_object.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace zeter::test {

struct GridCall {
    QString grid;   // object name of the grid
    GridKind kind = GridKind::Db;
    QString op;     // Init, ApplyStartLayout, SaveCurrentLayout, SaveLayoutAs, ShowGridMenu,
                    // AutoSaveOnClose, SetRecordCountColumn, release
    bool blocked = false;        // ShowGridMenu
    bool colouring = false;      // Init
    QString PrepovedanaPolja;    // as the handler held it at the call
    bool SplosnaPrepovedNabavnihPolj = false;
    int column = 0, records = 0, visible = 0;  // SetRecordCountColumn
};

class GridRecorder {
public:
    GridRecorder();
    ~GridRecorder();
    GridRecorder(const GridRecorder&) = delete;
    GridRecorder& operator=(const GridRecorder&) = delete;

    std::vector<GridCall> calls;
    // Runs inside ApplyStartLayout (a layout that reloads the data, for instance).
    std::function<void(QAbstractItemView*)> on_start_layout;

    // The operations, in order, as "grid:op".
    QStringList ops() const;
    QStringList ops_of(const QString& op) const;
    void clear() { calls.clear(); }

private:
    GridHandlerFactory previous_;
};

// A parameter dialog that answers as scripted: the result of ShowModal and the values
// the user "enters" (written back unless the result is 2).
class ParamDialogRecorder {
public:
    ParamDialogRecorder();
    ~ParamDialogRecorder();
    ParamDialogRecorder(const ParamDialogRecorder&) = delete;
    ParamDialogRecorder& operator=(const ParamDialogRecorder&) = delete;

    int result = 1;
    int izhod = 1;
    bool checkbox = false;
    // What the user types into the text fields, one entry per ShowModal (the last one
    // repeats); none leaves the field as it was.
    QStringList texts;
    QList<int> results;  // the results of the next showings, then `result`

    QStringList captions;  // dialog caption, then "izhod:<caption>", "checkbox:<caption>",
                           // "text:<caption>:<max length>", "label:<text>",
                           // "izhod_grid:<caption>:<initial value>"
    QStringList errors;    // what javi_napako reported
    bool error_on_text = false;  // ... on the text field's variable
    int shown = 0;

private:
    ParamDialogFactory previous_;
};

class ReportRecorder {
public:
    ReportRecorder();
    ~ReportRecorder();
    ReportRecorder(const ReportRecorder&) = delete;
    ReportRecorder& operator=(const ReportRecorder&) = delete;

    int inits = 0;
    int output = 0, layout = 0;
    QString title;
    bool fixed_width = false;
    QStringList lines;
    QString excel_file;  // SetOutputExcel's file
    int end_listings = 0, finishes = 0;

private:
    ReportObjectFactory previous_;
};

}  // namespace zeter::test
