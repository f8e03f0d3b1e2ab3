#pragma once
// Service mode: while an administrator works on the data, the suite's programs keep out.
// The switch is the name of the workstation that set it, with a warning text for the
// users, kept in the parameters of both the companies and the shared database.

#include <QString>

namespace zeter {

class Tform_zeti_v2;

struct ServiceModeState {
    bool readable = false;  // the shared database opened
    QString station;        // empty: off
    QString text;
};

// The state as the shared database tells it (SK_PARAM, else its PARAM).
ServiceModeState read_service_mode();

// "Servis. obdelave" and the miscellaneous menu's item: the on/off dialog and the switch.
void switch_service_mode(Tform_zeti_v2& form);

// Colours the form's program panel red while service mode is on.
void show_service_mode_colour(Tform_zeti_v2& form, bool on);

// This workstation's name as the switch stores it.
QString service_mode_station();

}  // namespace zeter
