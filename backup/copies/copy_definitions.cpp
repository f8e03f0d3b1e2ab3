/*
 * Finds, reads and writes the XML file of backup copies, turning a flat run of elements into list
 * items and back. The path functions choose the file; the reader parses it into a separate list
 * that replaces the caller's only once everything was accepted; the writer turns the list into
 * bytes and hands them to the atomic file write. Both directions take their element names from one
 * table. Element 0 of the list is a placeholder that is neither read nor written.
 */
#include "backup/copies/copy_definitions.h"

#include "admin/program_globals.h"
#include "core/state/company_state.h"
#include "core/system/atomic_file.h"
#include "core/system/system_error_text.h"
#include "core/ui/messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <pugixml.hpp>

#include <cstring>

namespace zeter {

namespace {

// A definitions file is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

// The values index kNames and the reader's seen flags, so their order must match the name table
// and a new field goes before kFieldCount.
enum Field { kZaporedna, kImeKopije, kZipDatoteka, kVZacasenDir, kDirektorij, kPoddirektorij, kVkljucene, kIzkljucene,
             kFieldCount };

// The eight elements of an item, in the order they are written.
constexpr const char* kNames[kFieldCount] = {"ZAPOREDNA",  "IME_KOPIJE",    "ZIP_DATOTEKA", "V_ZACASEN_DIR",
                                             "DIREKTORIJ", "PODDIREKTORIJ", "VKLJUCENE",    "IZKLJUCENE"};

int field_of(const char* name) {
    for (int f = 0; f < kFieldCount; ++f)
        if (std::strcmp(name, kNames[f]) == 0) return f;
    return -1;
}

QString text_of(const pugi::xml_node& element) { return QString::fromUtf8(element.text().get()); }

// Stores the text before the box opens and returns Failed, so the reader can leave with one return
// statement. parse_error picks the information box, otherwise the error box is shown.
DefinitionsRead failed(const QString& text, QString* error_text, bool parse_error) {
    if (error_text) *error_text = text;
    if (parse_error)
        show_info(text);
    else
        show_error(text);
    return DefinitionsRead::Failed;
}

// pugixml may deliver its output in several pieces, so each call appends instead of replacing.
class ByteWriter : public pugi::xml_writer {
public:
    void write(const void* data, size_t size) override {
        bytes.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    }
    QByteArray bytes;
};

// An empty document with the declaration (version only) and the root element.
pugi::xml_node xml_new_document(pugi::xml_document& doc, const char* root_name) {
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.set_name("xml");
    decl.append_attribute("version").set_value("1.0");
    return doc.append_child(root_name);
}

void xml_add_child_text(pugi::xml_node& parent, const char* name, const QString& value) {
    parent.append_child(name).append_child(pugi::node_pcdata).set_value(value.toUtf8().constData());
}

}  // namespace

// The program folder wins when it already holds the file or when no data folder is given;
// otherwise a trial write decides between the two.
QString backup_definitions_path(const QString& program_folder, const QString& data_folder) {
    const QString beside = QDir(program_folder).filePath(QStringLiteral("kopija.xml"));
    if (QFileInfo::exists(beside) || data_folder.isEmpty()) return beside;
    // A real write tells, where permission bits do not (root, read-only mounts).
    QTemporaryFile probe(QDir(program_folder).filePath(QStringLiteral(".kopija-XXXXXX")));
    // The trial file gets a unique name and is deleted when probe goes out of scope.
    if (probe.open()) return beside;
    return QDir(data_folder).filePath(QStringLiteral("kopija.xml"));
}

QString backup_definitions_path() {
    const QString data = current_company().direktorij.isEmpty() ? QDir::currentPath() : current_company().direktorij;
    return backup_definitions_path(program_folder(), data);
}

DefinitionsRead read_backup_copies(rec_kopije& list, const QString& path, QString* error_text) {
    if (error_text) error_text->clear();
    const QFileInfo info(path);
    if (!info.exists()) return DefinitionsRead::Missing;
    if (info.size() > kMaxFileSize)
        return failed(QStringLiteral("Datoteka %1 ni datoteka nastavitev kopij (prevelika).").arg(path), error_text, true);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("Datoteke %1 ni mogoče prebrati: %2").arg(path, file.errorString()), error_text, true);
    const QByteArray bytes = file.readAll();

    // parse_doctype keeps a DOCTYPE as a node of the tree; without the flag pugixml would skip it
    // and the loop below would never find one.
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(bytes.constData(), std::size_t(bytes.size()), pugi::parse_default | pugi::parse_doctype);
    if (!parsed)
        return failed(QStringLiteral("Napaka v datoteki %1: %2 (znak %3)")
                          .arg(path, QString::fromUtf8(parsed.description()), QString::number(parsed.offset)),
                      error_text, true);
    for (const pugi::xml_node& node : doc.children())
        if (node.type() == pugi::node_doctype)
            return failed(QStringLiteral("Napaka v datoteki %1: DOCTYPE ni dovoljen.").arg(path), error_text, true);

    // Items are collected apart from the caller's list, so a failure further down leaves that list
    // untouched.
    rec_kopije items(1);
    std::vector<bool> seen;
    for (const pugi::xml_node& element : doc.document_element().children()) {
        if (element.type() != pugi::node_element) continue;
        const int field = field_of(element.name());
        if (field < 0) continue;
        if (field == kZaporedna) {
            const QString value = text_of(element);
            bool ok = false;
            const qint32 number = value.trimmed().toInt(&ok);
            if (!ok)
                return failed(QStringLiteral("Napaka v datoteki %1: ZAPOREDNA \"%2\" ni celo število.").arg(path, value),
                              error_text, false);
            // A repeated number still opens a new item: ZAPOREDNA 1, DIREKTORIJ a, ZAPOREDNA 1,
            // DIREKTORIJ b gives two items of copy 1.
            items.emplace_back().zaporedna = number;
            seen.assign(kFieldCount, false);
            continue;
        }
        // Elements before the first item, and a field given twice in one item, are not
        // the item's.
        if (items.size() == 1 || seen[field]) continue;
        // The size test above has to come first: seen is empty until the first ZAPOREDNA, and
        // indexing it then would be out of bounds. Of two IME_KOPIJE elements in one item the
        // first is kept.
        seen[field] = true;
        rec_postavka& item = items.back();
        const QString value = text_of(element);
        switch (field) {
        case kImeKopije: item.ime_kopije = value; break;
        case kZipDatoteka: item.zip_datoteka = value; break;
        case kVZacasenDir: item.v_zacasen_dir = value.trimmed().toInt(); break;  // 0 when not a number
        case kDirektorij: item.direktorij = value; break;
        case kPoddirektorij: item.poddirektorij = value; break;
        case kVkljucene: item.vkljucene = value; break;
        case kIzkljucene: item.izkljucene = value; break;
        }
    }
    list = std::move(items);
    return DefinitionsRead::Read;
}

QByteArray backup_copies_xml(const rec_kopije& list) {
    pugi::xml_document doc;
    pugi::xml_node root = xml_new_document(doc, "KOPIJA");
    // Starts at 1 to leave out the placeholder; a list holding nothing else writes just the root.
    for (std::size_t i = 1; i < list.size(); ++i) {
        const rec_postavka& p = list[i];
        // Has to be the first element of the item, because the reader gives the elements that
        // follow to the latest ZAPOREDNA.
        xml_add_child_text(root, kNames[kZaporedna], QString::number(p.zaporedna));
        xml_add_child_text(root, kNames[kImeKopije], p.ime_kopije);
        xml_add_child_text(root, kNames[kZipDatoteka], p.zip_datoteka);
        xml_add_child_text(root, kNames[kVZacasenDir], QString::number(p.v_zacasen_dir));
        xml_add_child_text(root, kNames[kDirektorij], p.direktorij);
        xml_add_child_text(root, kNames[kPoddirektorij], p.poddirektorij);
        xml_add_child_text(root, kNames[kVkljucene], p.vkljucene);
        xml_add_child_text(root, kNames[kIzkljucene], p.izkljucene);
    }
    ByteWriter out;
    doc.save(out, "  ", pugi::format_default | pugi::format_write_bom, pugi::encoding_utf8);
    return out.bytes;
}

// Shows no box, unlike the reader: the caller gets the reason through error_text, which stays
// unchanged on success.
bool write_backup_copies(const rec_kopije& list, const QString& path, QString* error_text) {
    int error = 0;
    if (write_file_atomically(path, backup_copies_xml(list), default_new_file_mode(), &error)) return true;
    if (error_text)
        *error_text = QStringLiteral("Datoteke %1 ni mogoče zapisati: %2").arg(path, system_error_text(error));
    return false;
}

}  // namespace zeter
