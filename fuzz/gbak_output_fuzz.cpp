// gbak's output as a backup or restore run reads it, by the first byte: the text cut into
// lines and error lines, then the readers of those lines (the rows a verbose backup wrote,
// the restore's progress, the table of a restore's first unknown line) and the report
// written from them, read back to the same rows; or the bytes as the start of a backup
// file (its header's format number).

#include "fuzz/fuzz_support.h"

#include "backup/backup_engine.h"
#include "backup/backup_header.h"
#include "backup/restore_verification.h"

namespace {

using namespace zeter;

void output_lines(const QByteArray& bytes, bool restore) {
    BackupOutcome out;
    add_output_lines(out, QString::fromLocal8Bit(bytes), restore);
    for (const QString& line : out.lines)
        if (line.trimmed().isEmpty() || line.endsWith(u'\r') || line.contains(u'\n'))
            fuzz::fault("a blank or uncut line");
    for (const QString& line : out.error_lines)
        if (!out.lines.contains(line) || !is_backup_error_line(line, restore))
            fuzz::fault("an error line that is none");
    const TableRows rows = backup_row_counts(out.lines);
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        if (it.key().isEmpty() || it.value() < 0) fuzz::fault("a table without a name or with rows below 0");
    const std::optional<TableRows> written = backup_written_rows(out.lines);
    if (written && *written != rows) fuzz::fault("the rows of a whole backup are not its rows");
    const QString table = table_of_first_unknown_line(out.lines);
    if (!table.isEmpty()) {
        bool unknown = false;
        for (const QString& line : out.lines) unknown = unknown || !is_restore_progress_line(line);
        if (!unknown) fuzz::fault("the table of an unknown line where every line is progress");
    }
    // The report the run writes, read back as a later restore reads it.
    const QString report = fuzz::scratch_folder() + QStringLiteral("/backup.rpt");
    write_backup_report(report, out.lines);
    if (backup_report_rows(report) != written) fuzz::fault("the report reads back to other rows");
}

void backup_header(const QByteArray& bytes) {
    const QString file = fuzz::write_scratch_file(QStringLiteral("backup.fbk"), bytes);
    const std::optional<int> format = backup_format_number(file);
    if (format && !bytes.startsWith(QByteArray("\x00\x02\x04", 3)))
        fuzz::fault("a format number without its header record");
    // The new format is told by the low byte of the number alone (gbak's numbers are small).
    if (format && *format < 256 && is_new_format_backup(file) != (*format >= 9))
        fuzz::fault("the format number and the new format disagree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QByteArray bytes = fuzz::input_bytes(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0: output_lines(bytes, false); break;
    case 1: output_lines(bytes, true); break;
    default: backup_header(bytes); break;
    }
    return 0;
}
