#pragma once
// The controls of a form as the form tools see them: the widgets the form was built
// with, in creation order, without the inner parts of composite Qt controls (a combo's
// list, a table's scroll bars, the viewport of a scroll area). Containers (plain
// widgets and frames, group boxes, tab pages, splitters, scroll areas) are listed and
// walked into.

#include <QList>
#include <QString>
#include <QVariant>

class QObject;
class QTabWidget;
class QWidget;

namespace zeter {

namespace db {
class Dataset;
}

QList<QWidget*> form_components(QWidget* form);

// A published property by name, without regard to case: a Q_PROPERTY or a dynamic
// property. Invalid when the control has none.
QVariant published_property(const QObject* control, const char* name);
bool has_published_property(const QObject* control, const char* name);

// The control's data source (DataAwareControl); has_source false without one.
struct DataSourceInfo {
    bool has_source = false;
    db::Dataset* dataset = nullptr;
};
DataSourceInfo data_source_of(const QWidget* control);
// The table name, in capitals, of a dataset that is a whole table; empty otherwise.
QString table_of_dataset(const db::Dataset* dataset);

// The tab page that holds the control within three levels, with its tab widget.
struct TabOfControl {
    QTabWidget* tabs = nullptr;
    int index = -1;
};
TabOfControl tab_of_control(const QWidget* control);
// The widget is a page of a tab widget.
bool is_tab_page(const QWidget* w);

// Plain Qt class name without namespace: "zeter::TVSifEdit" -> "TVSifEdit".
QString control_class_name(const QObject* control);
// The control is of the class or derives from it (by class name, with or without the
// zeter namespace).
bool control_is(const QObject* control, const char* class_name);

}  // namespace zeter
