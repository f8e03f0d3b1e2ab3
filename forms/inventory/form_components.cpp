/*
 * Flattens a live widget tree into the list of controls that form tools work on, and answers
 * questions about single controls from Qt's meta-object data and casts. form_components walks
 * depth first, so a container stands before its contents, and a class check decides whether the
 * walk goes deeper. The other functions look at one control or dataset and keep no state, so they
 * can be called in any order.
 */
#include "forms/inventory/form_components.h"

#include "core/sql/table_dataset.h"
#include "forms/interfaces/data_aware_control.h"

#include <QGroupBox>
#include <QMetaProperty>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

namespace zeter {

namespace {

bool is_container(const QWidget* w) {
    const QString cls = QString::fromLatin1(w->metaObject()->className());
    // Compared by exact class name: a cast to QWidget would accept every control, and a cast to
    // QFrame would also accept labels and text editors.
    if (cls == QLatin1String("QWidget") || cls == QLatin1String("QFrame"))
        return true;
    return qobject_cast<const QGroupBox*>(w) || qobject_cast<const QTabWidget*>(w) ||
           qobject_cast<const QStackedWidget*>(w) || qobject_cast<const QSplitter*>(w) ||
           qobject_cast<const QScrollArea*>(w) || control_is(w, "TResizePanel") || control_is(w, "TVPanel");
}

// Inner widgets of Qt's own that are walked through but are no controls of the form.
bool is_inner_passage(const QWidget* w) {
    const QString name = w->objectName();
    return name == QLatin1String("qt_scrollarea_viewport") || name == QLatin1String("qt_tabwidget_stackedwidget");
}

void walk(QWidget* parent, QList<QWidget*>& out) {
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Child windows such as dialogs are left out together with everything inside them, since
        // their controls belong to another window.
        if (!w || w->isWindow())
            continue;
        // Must come before the "qt_" test below: these two names carry that prefix too, and
        // skipping them would lose everything on tab pages and in scroll areas.
        if (is_inner_passage(w)) {
            walk(w, out);
            continue;
        }
        if (w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        if (qobject_cast<QScrollArea*>(parent) != nullptr)
            continue;  // scroll bars and their holders: the content is in the viewport
        out << w;
        if (is_container(w))
            walk(w, out);
    }
}

}  // namespace

QList<QWidget*> form_components(QWidget* form) {
    QList<QWidget*> out;
    if (form)
        walk(form, out);
    return out;
}

QVariant published_property(const QObject* control, const char* name) {
    if (!control)
        return {};
    // QObject::property() matches case exactly, hence the loops. Declared properties are searched
    // first, so one wins over a dynamic property whose name differs only in case.
    const QMetaObject* meta = control->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (qstricmp(p.name(), name) == 0)
            return p.read(control);
    }
    for (const QByteArray& dynamic : control->dynamicPropertyNames())
        if (qstricmp(dynamic.constData(), name) == 0)
            return control->property(dynamic.constData());
    return {};
}

bool has_published_property(const QObject* control, const char* name) {
    return published_property(control, name).isValid();
}

DataSourceInfo data_source_of(const QWidget* control) {
    DataSourceInfo info;
    if (const auto* aware = dynamic_cast<const DataAwareControl*>(control)) {
        info.has_source = aware->has_data_source();
        info.dataset = aware->data_source_dataset();
    }
    return info;
}

QString table_of_dataset(const db::Dataset* dataset) {
    const auto* table = dynamic_cast<const TableDataset*>(dataset);
    return table ? table->table_name.toUpper() : QString();
}

TabOfControl tab_of_control(const QWidget* control) {
    const QWidget* w = control;
    // Level 0 tests the control itself as a page, levels 1 to 3 its ancestors. An edit in a group
    // box on a page is found at level 2: edit, group box, page, whose parent is the stack. With
    // nested tab widgets the innermost one is returned.
    for (int level = 0; level < 4 && w; ++level) {
        const QWidget* parent = w->parentWidget();
        if (!parent)
            break;
        // A tab page is a child of the tab widget's inner stack.
        if (auto* stack = qobject_cast<const QStackedWidget*>(parent)) {
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) {
                const int index = tabs->indexOf(const_cast<QWidget*>(w));
                if (index >= 0)
                    return {tabs, index};
            }
        }
        w = parent;
    }
    return {};
}

QString control_class_name(const QObject* control) {
    QString name = QString::fromLatin1(control->metaObject()->className());
    const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
    return colons >= 0 ? name.mid(colons + 2) : name;
}

bool control_is(const QObject* control, const char* class_name) {
    if (!control)
        return false;
    const QByteArray wanted(class_name);
    // Climbs from the control's own class to QObject, so a derived class matches its base's name.
    // The comparison respects case.
    for (const QMetaObject* m = control->metaObject(); m; m = m->superClass()) {
        QByteArray name(m->className());
        const qsizetype colons = name.lastIndexOf("::");
        if (colons >= 0)
            name = name.mid(colons + 2);
        if (name == wanted)
            return true;
    }
    return false;
}

bool is_tab_page(const QWidget* w) {
    // A widget without a parent gives false, because qobject_cast passes null through.
    auto* stack = qobject_cast<const QStackedWidget*>(w->parentWidget());
    return stack && qobject_cast<const QTabWidget*>(stack->parentWidget());
}

}  // namespace zeter
