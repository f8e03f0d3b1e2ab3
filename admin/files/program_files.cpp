/*
 * Gathers the file work around archives and program versions. Unzipping and copying both normalize
 * the folder names first, so callers may leave out the closing slash, and both close their
 * progress window before returning. They report failures to the user themselves, so a caller need
 * not show a second message. The Firebird check differs: it shows nothing and returns the reason
 * as text for the caller to use.
 */
#include "admin/files/program_files.h"

#include "admin/program_globals.h"
#include "core/fbtools/firebird_tools.h"
#include "core/files/unzip_files.h"
#include "core/paths/folder_slash.h"
#include "core/registration/registration_points.h"
#include "core/system/atomic_file.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"

#include <QFile>
#include <QFileInfo>

namespace zeter {

namespace {

// The block size also sets how often progress moves: a file of 25000 bytes takes three blocks and
// reports 10000, 20000 and 25000.
constexpr qint64 kCopyBlock = 10000;

}  // namespace

bool unzip_archive(const QString& source_folder_in, const QString& target_folder_in, const QString& zip_name,
                   const QString& mask, const UnzipOptions& options, int* failures) {
    // The options are bound by position, so reordering the members of UnzipOptions would swap
    // their meaning here.
    const auto [show_progress, restore_paths] = options;
    int count = 0;
    const QString source_folder = with_slash(source_folder_in);
    const QString target_folder = with_slash(target_folder_in);
    TSplash spl;
    if (show_progress) {
        spl.Init(QStringLiteral("TRENUTEK  !!\r\n\r\nKopiranje datoteke: ") + zip_name);
        spl.SetText(QStringLiteral("Kopiram iz imenika: ") + source_folder + QStringLiteral("\r\nKopiram na imenik: ") +
                        target_folder,
                    true);
    }
    QStringList refused;
    const QString result = unzip_files(mask, source_folder + zip_name, target_folder, restore_paths, {}, &refused);
    if (result != QLatin1String("OK")) {
        // Three refused entries count 3; a failure with no refused entry, such as an archive that
        // does not open, counts 1. For refused entries the library's own text is shown without the
        // sentence about someone using the program.
        count = refused.isEmpty() ? 1 : static_cast<int>(refused.size());
        show_warning(refused.isEmpty() ? QStringLiteral("Ne morem kopirati datoteke - nekdo je v programu!\r\n") + result
                                       : result);
    }
    spl.Done();
    if (failures) *failures = count;
    return count == 0;
}

bool copy_program_file(const QString& source_folder_in, const QString& target_folder_in, const QString& file_name) {
    const QString source_folder = with_slash(source_folder_in);
    const QString target_folder = with_slash(target_folder_in);
    TSplash spl;
    spl.Init(QStringLiteral("TRENUTEK  !!\r\n\r\nKopiranje datoteke: ") + file_name.toUpper());
    spl.SetText(QStringLiteral("Kopiram iz imenika: ") + source_folder + QStringLiteral("\r\nKopiram na imenik: ") +
                    target_folder,
                true);
    QFile in(source_folder + file_name);
    if (!in.open(QIODevice::ReadOnly)) {
        // The progress window is closed before the message appears, here and in the other failure
        // paths.
        spl.Done();
        show_error(QStringLiteral("Datoteke ") + source_folder + file_name + QStringLiteral(" ni mogoče odpreti: ") +
                   in.errorString());
        return false;
    }
    const qint64 size = in.size();
    const QString target = target_folder + file_name;
    const QFileInfo source_info(in.fileName());
    // The output is opened only after the source could be read, so a missing source does not touch
    // the target.
    AtomicFile out(target, 0755);
    if (!out.is_open()) {
        spl.Done();
        show_warning(QStringLiteral("Ne morem kopirati nove verzije - nekdo je v programu!"));
        return false;
    }
    qint64 copied = 0;
    bool ok = true;
    while (true) {
        const QByteArray block = in.read(kCopyBlock);
        // An empty block means either the end of the file or a read error; atEnd tells them apart,
        // and an empty source file passes as a success.
        if (block.isEmpty()) {
            ok = in.atEnd();
            break;
        }
        if (!out.write(block)) {
            ok = false;
            break;
        }
        copied += block.size();
        spl.SetProgress(static_cast<double>(copied), static_cast<double>(size));
    }
    // The commit is what puts the copy in place, so it is skipped after any read or write error,
    // and its own failure counts as a failed copy.
    if (ok) ok = out.commit();
    spl.Done();
    if (!ok) {
        show_warning(QStringLiteral("Ne morem v celoti prekopirati nove verzije - disk je FULL!"));
        return false;
    }
    return true;
}

void add_version_file_entry(bool& chosen, const QString& file_name, const QString& folder, const QString& title,
                            std::vector<VersionFileEntry>& list) {
    // Room grows in steps of 20 entries. Growing moves the entries, so pointers into the list do
    // not survive this call.
    if (list.size() == list.capacity()) list.reserve(list.size() + 20);
    list.push_back({file_name, folder, title});
    chosen = false;
}

bool ensure_firebird_embedded(bool check_first, QString* why_not) {
    (void)check_first;
    // Having the path of gbak from the settings is the whole test; no tool is started.
    if (!configured_firebird_tool_path(FirebirdTool::Gbak, QStringLiteral("2_5")).isEmpty()) return true;
    if (why_not)
        *why_not = QStringLiteral("Za arhiv baz starejše strukture zapisa je potreben stari strežnik Firebird-2.5: "
                                  "mapo z njegovimi orodji (gbak) vpiši v nastavitev MapaOrodij_2_5 razdelka Firebird.");
    return false;
}

}  // namespace zeter
