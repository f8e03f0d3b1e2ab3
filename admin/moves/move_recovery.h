#pragma once
// The start's look at the moves' journal: a number move or a move into the hidden data
// folder that a kill cut short is finished when its register or settings had committed,
// else undone, before the company list is read.

#include "admin/moves/guarded_moves.h"

#include <QString>

namespace zeter {

// The journal of the data folder's moves: ".premik_baz.journal" there.
QString move_journal_path();

// The journal's kinds.
inline constexpr char kNumberMoveJournal[] = "number";
inline constexpr char kHiddenMoveJournal[] = "hidden";
// A company whose files moved into another installation's folders: done once the other
// register holds its row ("other_register", "own_register", "companies" as the hidden
// move's adding keeps them).
inline constexpr char kCompanyTransferJournal[] = "transfer";

// Finishes or undoes what the journal of the data folder describes; found is false when
// there is none.
JournalRecovery recover_interrupted_moves();

}  // namespace zeter
