#pragma once
// Journals that prove themselves whole. A journal's body is followed by one end line that
// holds the body's length and its SHA-256; a reader takes the body only when the file ends
// with that line and both agree. A journal cut at any length, or with any byte changed,
// reads as unproven, and its caller applies nothing of it.

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace zeter {

// The body with its end line.
QByteArray sealed_journal(const QByteArray& body);

// What a journal file holds.
struct JournalRead {
    enum class State {
        Missing,   // no file of that name
        Whole,     // sealed, length and checksum agree: body is what was written
        Unproven,  // there, but not a whole journal (cut, changed, no file of ours, too long)
        Refused,   // not to be obeyed by this user: refused says why (journal_owner.h)
    };
    State state = State::Missing;
    QByteArray body;     // only when Whole, or the raw bytes of an unsealed file (see below)
    bool sealed = false;  // Whole through its end line (else a file without one)
    QString refused;      // only when Refused: whose it is, or why anyone could have written it
    bool missing() const { return state == State::Missing; }
    bool whole() const { return state == State::Whole; }
    bool obeyed() const { return state != State::Refused; }
};

// The body of a sealed journal. A regular file without any end line comes back Unproven with
// its bytes in body, for a caller that knows an older unsealed form whole by its own
// structure, and only in a folder nobody else may write (else Refused); a file with an end
// line that does not agree has no body. A link, or a file of another user or that others
// may write, is Refused (journal_owner.h); folders and files over limit bytes are Unproven.
// The journal of path's file name in the folder open as folder, judged and read through that
// descriptor (opened without following a link, not waiting on a FIFO); path names it in texts.
JournalRead read_sealed_journal_at(int folder, const QString& path, qint64 limit);
// The same in path's folder, opened as it stands.
JournalRead read_sealed_journal(const QString& path, qint64 limit);

// Writes the sealed body as name in the folder open as folder (opened for reading), through
// that descriptor: a new temporary ".<name>.XXXXXX" (made there, never a link) gets all of it
// with exactly mode, is synced and renamed onto name, then the folder is synced. False with
// the errno in *error_code when any step fails (a short write too): the temporary is removed,
// an earlier name stays as it was unless only the folder's sync failed (the new one is there).
bool write_sealed_journal_at(int folder, const QString& name, const QByteArray& body, mode_t mode,
                             int* error_code = nullptr);
// The same in path's folder, opened as it stands.
bool write_sealed_journal(const QString& path, const QByteArray& body, mode_t mode, int* error_code = nullptr);

}  // namespace zeter
