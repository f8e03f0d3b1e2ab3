/*
 * Counts, sorts, removes, duplicates and renames copies in the flat item list, where a copy is the
 * set of items sharing one number. Loops over the items start at 1 because element 0 is scratch
 * space. Counting and listing compare neighbours, so they need the items of a copy to stand
 * together, as they do after sort_items.
 */
#include "backup/copies/copy_list.h"

#include "core/paths/folder_slash.h"

#include <utility>

namespace zeter {

int count_copies(const rec_kopije& list) {
    int copies = 0;
    qint32 last = 0;
    for (std::size_t i = 1; i < list.size(); ++i) {
        if (list[i].zaporedna != last) ++copies;
        last = list[i].zaporedna;
    }
    return copies;
}

std::vector<rec_postavka> copy_rows(const rec_kopije& list) {
    std::vector<rec_postavka> rows;
    for (std::size_t i = 1; i < list.size(); ++i)
        if (i == 1 || list[i].zaporedna != list[i - 1].zaporedna) rows.push_back(list[i]);
    return rows;
}

// Items with equal numbers may change places: 2a, 2b, 1 sorted upwards gives 1, 2b, 2a.
void sort_items(rec_kopije& list, bool ascending) {
    if (list.empty()) return;
    for (std::size_t i = 1; i < list.size(); ++i)
        for (std::size_t j = i + 1; j < list.size(); ++j) {
            const bool out_of_order = ascending ? list[i].zaporedna > list[j].zaporedna
                                                : list[i].zaporedna < list[j].zaporedna;
            if (!out_of_order) continue;
            list[0] = std::move(list[i]);
            list[i] = std::move(list[j]);
            list[j] = std::move(list[0]);
        }
    list[0] = {};
}

// The list comes back in descending order: removing 2 from 1, 2, 3 marks it -1, sorts to 3, 1, -1,
// cuts the tail and, with renumber, leaves 2, 1.
void remove_copy(rec_kopije& list, int n, bool renumber) {
    if (list.empty()) list.resize(1);
    std::size_t marked = 0;
    for (std::size_t i = 1; i < list.size(); ++i)
        if (list[i].zaporedna == n) {
            list[i].zaporedna = -1;
            ++marked;
        }
    sort_items(list, false);  // the marked items go to the end
    list.resize(list.size() - marked);
    if (!renumber) return;
    for (std::size_t i = 1; i < list.size(); ++i)
        if (list[i].zaporedna > n) --list[i].zaporedna;
}

void duplicate_copy(rec_kopije& list, int n) {
    // Count plus one is a free number as long as the copies are numbered from 1 without gaps.
    const int number = count_copies(list) + 1;
    // Taken before the loop, so the appended items are not visited.
    const std::size_t end = list.size();
    for (std::size_t i = 1; i < end; ++i) {
        if (list[i].zaporedna != n) continue;
        rec_postavka copy = list[i];
        copy.zaporedna = number;
        copy.v_zacasen_dir = 0;
        list.push_back(std::move(copy));
    }
}

// The header values are repeated in each item, so every item of the copy is updated.
void set_copy_header(rec_kopije& list, int n, const QString& name, const QString& archive, int temp) {
    for (std::size_t i = 1; i < list.size(); ++i) {
        if (list[i].zaporedna != n) continue;
        list[i].ime_kopije = name;
        list[i].zip_datoteka = archive;
        list[i].v_zacasen_dir = temp;
    }
}

QString archive_path(const QString& folder, const QString& file_name) {
    return with_slash(folder) + file_name;
}

}  // namespace zeter
