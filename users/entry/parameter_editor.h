#pragma once
// The check-box editor of special user parameters, without widgets: its rows built from
// the guidance lines, the ticks and values read from the notes, the notes rebuilt from
// the ticks, and the search over the guidance.

#include <QString>
#include <QStringList>

#include <vector>

namespace zeter {

struct ParameterRow {
    int line = 0;          // index of the guidance line
    QString caption;       // the line, trimmed
    bool parameter = false;  // a check box (the line begins with "*"), else a label
    bool has_edit = false;   // a value field beside the check box
    bool checked = false;
    bool bold = false;
    QString edit_text;
};

struct ParameterEditorModel {
    std::vector<ParameterRow> rows;
    // Notes parameters that match no row, to report ("*LKD" is never reported).
    QStringList unknown;
    // Notes lines that match no row, as they stand: saving keeps them after the rows.
    QStringList unmatched;
};

// The value field's hint.
QString parameter_edit_hint();

// Cuts a line before every further "*"; each piece trimmed, empty ones dropped.
QStringList split_parameters(const QString& line);

// The key of a check box: the caption cut at its first character from position 4 on
// that is not "#", "*", a letter or "_", then before the first pair of letters "X",
// then the named exceptions ("*GRIDX" -> "*GRID" ...).
QString parameter_key(const QString& caption);

// The rows for the guidance lines, ticked by the notes lines; table_names are removed
// from a notes key (a code list named in a parameter such as "*PP#PARTNER#").
ParameterEditorModel build_parameter_editor(const QStringList& guidance, const QStringList& notes_lines,
                                            const QStringList& table_names);

// The notes from the ticked rows, one parameter a line closed by ";", followed by the
// notes lines that matched no row.
QStringList rebuild_notes(const ParameterEditorModel& model);

// The guidance grouped into entries: a parameter line with the lines that follow it.
QStringList guidance_entries(const QStringList& guidance);
// The entries that hold any (or, with all_texts, every) of the non-empty texts.
QStringList search_guidance(const QStringList& guidance, const QStringList& texts, bool all_texts);

// The codes of an allowed-printouts list ("1,2,3"), trimmed, empty ones dropped.
QStringList printout_codes(const QString& list);

}  // namespace zeter
