#pragma once
// The commands of the document viewer in one table: name, caption, shortcut and whether
// the frame itself carries them out. Commands whose handlers live elsewhere (document,
// linking and page commands) start disabled until their handlers are attached.

#include <QString>

#include <vector>

namespace zeter::scanning {

struct ViewerActionDef {
    const char* name;      // the action's object name (actIzberi ...)
    QString caption;
    QString shortcut;      // portable text of the key sequence, empty for none
    bool handled_here;     // the frame's own command, enabled at start
    bool hidden_at_start;
};

const std::vector<ViewerActionDef>& viewer_action_table();
const ViewerActionDef* find_viewer_action(const QString& name);

}  // namespace zeter::scanning
