/*
 * Keeps an action's category as a dynamic property on the action itself; an action that was given
 * none yields an empty string.
 */
#include "forms/newgen/action_category.h"

#include <QAction>
#include <QVariant>

namespace zeter {

namespace {
constexpr const char* kCategory = "category";
}

void set_action_category(QAction* action, const QString& category) { action->setProperty(kCategory, category); }

QString action_category(const QAction* action) { return action->property(kCategory).toString(); }

}  // namespace zeter
