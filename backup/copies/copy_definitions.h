#pragma once
// The backup copy definitions of this workstation: the in-memory list and the file
// kopija.xml beside the program that holds it. A copy is a named set of folders packed
// into one ZIP archive; each folder is one item of the list.

#include <QString>

#include <vector>

namespace zeter {

// One folder of one copy; the items of a copy share its number and its copy-level
// fields (name, archive, temp switch), the first item of the copy being the one that counts.
struct rec_postavka {
    qint32 zaporedna = 0;      // copy number
    qint32 v_zacasen_dir = 0;  // 1: build the archive in the temporary folder first
    QString ime_kopije;
    QString zip_datoteka;      // full path of the copy's archive
    QString direktorij;        // the folder this item packs
    QString vkljucene;         // included masks, each ended by ";" (empty: every file)
    QString izkljucene;        // excluded masks, the same form
    QString poddirektorij;     // "DA": also the direct subfolders, "NE": the folder only

    bool operator==(const rec_postavka&) const = default;
};

// Element 0 is never a definition (the list form's sort uses it as scratch space); the
// items are elements 1..n.
using rec_kopije = std::vector<rec_postavka>;

// "kopija.xml" in the program's own folder (program_folder(), the executable's unless the
// program globals name another); where that folder holds none and cannot be written (an
// installed program), in the data folder instead.
QString backup_definitions_path();
QString backup_definitions_path(const QString& program_folder, const QString& data_folder);

enum class DefinitionsRead {
    Missing,  // no file: the list is left as it was
    Read,
    Failed,   // said in a box; the list is left as it was
};

// Loads the definitions of the file into list (element 0 empty). Each ZAPOREDNA element
// starts an item; the elements after it up to the next ZAPOREDNA fill that item's
// fields, so a missing element leaves its field empty. A file that does not parse, or a
// ZAPOREDNA that is not a whole number, is an error naming the file (error_text too).
DefinitionsRead read_backup_copies(rec_kopije& list, const QString& path, QString* error_text = nullptr);

// The file's bytes for the list: UTF-8 with a byte-order mark, the XML declaration with
// the version only, the root KOPIJA and eight elements per item, one per line.
QByteArray backup_copies_xml(const rec_kopije& list);

// Replaces the file atomically; false with the reason in error_text.
bool write_backup_copies(const rec_kopije& list, const QString& path, QString* error_text = nullptr);

}  // namespace zeter
