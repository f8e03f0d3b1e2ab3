#pragma once
// The administrator's dialogs of the main form for the Firebird server: bringing the
// selected company's databases online or shutting them down (or only telling their
// state), and choosing the Firebird installation whose tools the program uses.

namespace zeter {

class Tform_zeti_v2;

// "Baza Online/Shutdown (Admin)".
void database_online_shutdown_dialog(Tform_zeti_v2& form);
// "Zapis FIREBIRD poti v Register": the choice is kept in the setting MapaOrodij.
void firebird_path_dialog(Tform_zeti_v2& form);

}  // namespace zeter
