#pragma once
// The maker's service staff's view of the companies database: the table browser, opened
// after the service password, on the main form's connection for as long as it is open.

#include <QString>

namespace zeter {

class Tform_zeti_v2;

// The entry, trimmed and upper-cased, against the configured service password; an empty
// configured password lets nobody in.
bool is_service_password(const QString& entered);

// The data menu's command "Servisni pregled tabel (Admin)".
void service_table_view_command(Tform_zeti_v2& form);

}  // namespace zeter
