// What the update job needs of its window: the status line, the gauge with the
// cancel button, message boxes, and a turn of the event loop.
#pragma once

#include <QString>

namespace upvane {

class JobView {
public:
    virtual ~JobView() = default;

    virtual void set_status(const QString& text) = 0;
    virtual void set_download_visible(bool visible) = 0;  // gauge and "Prekini"
    virtual void set_progress(int percent) = 0;
    virtual void show_error(const QString& text) = 0;        // "Napaka"
    virtual void show_information(const QString& text) = 0;  // "Obvestilo"
    virtual bool confirm(const QString& text) = 0;           // "Prekinitev": true on "Da"
    virtual void process_events() = 0;
};

}  // namespace upvane
