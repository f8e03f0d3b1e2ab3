#pragma once
// The category of a form's action: the start menu groups the actions by it.

#include <QString>

class QAction;

namespace zeter {

void set_action_category(QAction* action, const QString& category);
QString action_category(const QAction* action);

}  // namespace zeter
