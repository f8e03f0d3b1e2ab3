#pragma once
// The edits of the copy list form on the definitions list (elements 1..n, element 0
// the sort's swap space), kept apart from the widgets so that they can be tested alone.

#include "backup/copies/copy_definitions.h"

#include <QString>

namespace zeter {

// The copies of the list: the number of changes of the copy number along 1..n.
int count_copies(const rec_kopije& list);

// The first item of each copy, in list order (the rows of the copy list).
std::vector<rec_postavka> copy_rows(const rec_kopije& list);

// Exchange sort over 1..n by copy number (element 0 the swap buffer); items of one copy
// may change their order.
void sort_items(rec_kopije& list, bool ascending);

// Removes every item of copy n; with renumber the later copies move down by one.
void remove_copy(rec_kopije& list, int n, bool renumber);

// Appends a copy of every item of copy n as the new last copy, its temp switch off.
void duplicate_copy(rec_kopije& list, int n);

// The copy-level values of copy n in all its items.
void set_copy_header(rec_kopije& list, int n, const QString& name, const QString& archive, int temp);

// The folder and the file name joined with one "/" (none more when the folder ends in one).
QString archive_path(const QString& folder, const QString& file_name);

}  // namespace zeter
