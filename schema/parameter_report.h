#pragma once
// The printout of a parameter store's cached values, offered to the service
// administrators (and after a read error) so that the state can be sent to the maker.

namespace zeter {

class TParameterStore;

// Asks for the output, then lists every cached parameter except memos with its stored
// text. Only for the service administrators (user number below 0); nothing otherwise.
void parameter_state_report(const TParameterStore& store, bool after_error);

}  // namespace zeter
