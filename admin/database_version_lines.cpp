/*
 * Builds the block of version lines at the top of an administration dialog, each added with
 * dodaj_text in the order it is to be read. The structures of Firme and Skupna are found here, one
 * from current_company and the other by asking the server, while those of the remaining databases
 * arrive as finished texts.
 */
#include "admin/database_version_lines.h"

#include "admin/firebird_versions.h"
#include "core/paths/database_names.h"
#include "core/server/server_info.h"
#include "core/state/company_state.h"
#include "paramdialog/ekran/form_ekran.h"

namespace zeter {

void add_database_version_lines(paramdialog::TForm_ekran& dialog, int version_code, const QString& data_structure,
                                const QString& attachments_structure, const QString& documents_structure,
                                bool blank_line_at_end, const QString& companies_database) {
    dialog.dodaj_text(QStringLiteral("Verzija podatkovnega strežnika: ") + firebird_version_name(version_code).toUpper());
    if (version_code > 0) {
        dialog.dodaj_text(QStringLiteral("-"));
        dialog.dodaj_text(QStringLiteral("Struktura zapisa baze Firme: ") +
                          server_version_text(current_company().IBInfo, true, true));
        const QString firme = QStringLiteral("firme.fdb");
        const qsizetype at = companies_database.lastIndexOf(firme, -1, Qt::CaseInsensitive);
        // Searching from the end finds the file name even if a folder has the same name. With
        // "srv:/x/Firme.fdb" at is 7, and the nine characters from there are replaced, so server
        // and folder stay. Without firme.fdb in the path the Skupna line is left out.
        if (at >= 0) {
            QString shared = companies_database;
            shared.replace(at, firme.size(), database_file_name(QStringLiteral("skupna.fdb"), 0, 0));
            TPodatkiIBInfo info;
            if (read_server_info(info, nullptr, shared, false) >= 0)
                dialog.dodaj_text(QStringLiteral("Struktura zapisa baze Skupna: ") + server_version_text(info, true, true));
        }
        // The captions go through QLatin1String, so they must stay within Latin-1.
        const struct {
            const char* caption;
            const QString& text;
        } given[] = {{"Struktura zapisa baze Merko: ", data_structure},
                     {"Struktura zapisa baze Priloge: ", attachments_structure},
                     {"Struktura zapisa baze Dokumenti: ", documents_structure}};
        for (const auto& g : given)
            if (!g.text.isEmpty() && g.text != QLatin1String("0.0")) dialog.dodaj_text(QLatin1String(g.caption) + g.text);
    }
    dialog.dodaj_text(QStringLiteral("-"));
    if (blank_line_at_end) dialog.dodaj_text(QStringLiteral(" "));
}

}  // namespace zeter
