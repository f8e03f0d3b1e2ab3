#pragma once
// The file of a moves' journal: a JSON object sealed with its length and checksum, so that a
// journal cut or changed anywhere is told from a whole one and never applied.

#include <QJsonObject>
#include <QString>

namespace zeter {

// Writes the journal as path atomically, private to its owner. False with the errno in *code.
bool write_move_journal(const QString& path, const QJsonObject& journal, int* code);

struct MoveJournalFile {
    bool found = false;  // a file of that name is there
    bool whole = false;  // and it proves itself whole: journal is what the run wrote
    QString refused;     // not obeyed by this user (another's, or others may write it): why
    QJsonObject journal;
};

// The journal at path. One written without the end line by an earlier version is taken
// only when its JSON is whole (a cut one never parses) and has every key a recovery reads;
// one of this version (it names its format) without its end line is cut. One this user may
// not obey (journal_owner.h) is not read: refused says why.
MoveJournalFile read_move_journal(const QString& path);

// What a start says of a journal that is not whole: nothing of it was applied.
QString unproven_move_journal_text(const QString& path);

}  // namespace zeter
