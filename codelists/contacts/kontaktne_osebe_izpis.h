#pragma once
// The printout "Izpis kontaktnih oseba": partners with their contact persons, within the
// bounds and in the order the parameter dialog asks for.

class QWidget;

namespace zeter {

// The dialog starts with the partner bounds at `partner`; false when it was cancelled or
// nothing was printed.
bool print_contact_persons(QWidget* parent, int partner);

}  // namespace zeter
