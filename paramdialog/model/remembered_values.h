#pragma once
// The remembered values of a parameter dialog: the last confirmed values of a dialog
// key, one small text file per key in the user's private state folder. The first line
// names the dialog's layout (its controls and kinds); a file of another layout, or one
// that is not such a file, is ignored and the caller's initial values stay.

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace zeter {

// $XDG_STATE_HOME/Merko/ekran (~/.local/state without it), mode 0700; empty when it
// cannot be made private.
QString remembered_values_folder();
// The file of a key; empty for a key that is not a plain name (letters, digits and
// "{}-_." only, at most 100 characters) or without a private folder.
QString remembered_values_file(const QString& key);

// What a dialog's controls are, in order: "VNOS_1:0;VNOS_2:8;...".
QString remembered_layout(const QStringList& names_and_kinds);

// The values by control name; none when the file is missing, of another layout or
// not a values file.
std::optional<QMap<QString, QString>> read_remembered_values(const QString& file, const QString& layout);
// Replaces the file (mode 0600); false when it cannot be written. A line the reader would
// refuse or change (no "name=", a NUL, a line break, a "\r" at its end, a lone surrogate)
// or one that would take the file past the reader's size bound is left out.
bool write_remembered_values(const QString& file, const QString& layout, const QStringList& lines);

}  // namespace zeter
