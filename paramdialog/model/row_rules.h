#pragma once
// Rules of single rows of the parameter dialog that need no widget: the numbering of
// drop-down items, the lines of a wrapped check box, the "to" code a range suggests,
// and which folder or file a folder or file field starts with.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zeter {

// Items with " - " prefixes when numbered: 0..9 as digits, 10..35 as "A".."Z", then the
// item's own first letter. Empty items are left out but keep their number.
QStringList numbered_items(const QStringList& items, bool stevilcenje, bool zacni_z_niclo);

// Lines of a check box caption: one unless it wraps (asked, or wider than wrap_width);
// a wrapped caption has round(width / wrap_width - 0.5) + 1 lines, halves to even.
int check_box_lines(int caption_width, int wrap_width, bool wrap_text);

// The "to" code of an integer code range after its "from" code was left: the new "from"
// code when it changed since the field was entered and "to" is 0 or still the old
// "from"; none when "to" stays.
std::optional<int> suggest_range_to(int from, int from_on_enter, int to);

struct FolderContext {
    QString working;           // the working folder (current_company().direktorij)
    bool block = false;        // the folder lock (BLOKADA_MAPA) is on
    bool offer_local = false;  // the setting "Ponudi mapo lokalnega diska" is not 0
    std::function<bool(const QString&)> usable;  // the folder exists (or can be used)
};

// A folder field's folder: a locked-out, blank or unusable folder gives the working
// folder; with local_rule (the folder button) and offer_local, so does a folder of
// three characters or fewer.
QString initial_folder(const QString& init, const FolderContext& ctx, bool local_rule);
// Only the lock's replacement: what the edit of a folder field with an edit shows.
QString locked_folder_replaced(const QString& init, const FolderContext& ctx);
// A file field's file: under the lock, a file outside the working folder keeps its
// name under the working folder (or is cleared when it has none).
QString initial_file(const QString& init, const FolderContext& ctx);

}  // namespace zeter
