// The backup copy definitions (kopija.xml) on any bytes: a file the reader accepts,
// written back by the program's writer, reads back to the same list; a refused file
// leaves the list as it was.

#include "fuzz/fuzz_support.h"

#include "backup/copies/copy_definitions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zeter;
    const QString path = fuzz::write_scratch_file(QStringLiteral("kopija.xml"), fuzz::input_bytes(data, size));
    rec_kopije list(2);
    list[1].ime_kopije = QStringLiteral("prej");
    const rec_kopije before = list;
    QString error;
    const DefinitionsRead read = read_backup_copies(list, path, &error);
    if (read != DefinitionsRead::Read) {
        if (read == DefinitionsRead::Failed && error.isEmpty()) fuzz::fault("a refusal without its reason");
        if (list != before) fuzz::fault("a refused file changed the list");
        return 0;
    }
    if (list.empty()) fuzz::fault("a read list without its element 0");
    const QString again_path = fuzz::write_scratch_file(QStringLiteral("kopija2.xml"), backup_copies_xml(list));
    rec_kopije again;
    if (read_backup_copies(again, again_path, &error) != DefinitionsRead::Read)
        fuzz::fault("the written definitions do not read back");
    if (again != list) fuzz::fault("the written definitions read back to another list");
    return 0;
}
