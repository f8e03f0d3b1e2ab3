#pragma once
// The journals a start reads after a kill, as the journals fuzz target and its replay
// test check them: the sealed journal reader and, behind it, the moves', the restore's
// and the transfer's journals. By the input's first byte the rest is a journal file as
// found, or a body sealed as the writers do (then one byte of the file changed, or the
// file cut, by the second byte). A file reads as whole only when it is exactly the seal of
// its body; a sealed body reads back as itself, and a journal a reader takes, written
// again by its writer, reads back the same. A restore journal that is not whole moves no
// file; a whole one puts in place only what it names. The moves' recovery is given no
// kind of run, so it reads everything and applies nothing.

#include <QByteArray>
#include <QString>

namespace zeter::test {

struct JournalCheck {
    bool checked = false;  // the input was long enough to be a journal
    bool whole = false;    // the sealed reader took the file as whole
    QString fault;         // what went wrong; empty when nothing did
};

// Checks one input in the folder (empty, of the caller's own).
JournalCheck check_journal_input(const QByteArray& input, const QString& folder);

}  // namespace zeter::test
