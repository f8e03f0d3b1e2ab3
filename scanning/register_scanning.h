#pragma once
// Wires the scanned-document store into the libraries below: the follow-ups of a code
// change, the partner documents of the code-list forms, and the code lists SKEN_MAPA
// and SIMBOL.

namespace zeter {

void register_scanning();

namespace scanning {
// Registers "SIMBOL" when the company database has the table and the list is missing.
bool register_symbol_code_list();
}  // namespace scanning

}  // namespace zeter
