/*
 * Builds the names and folders of a company's databases from the settings in current_company, or
 * from the merko.ini of another installation. The path functions first settle the company number
 * and a NameRules, form the plain name from them and leave the year to normalize, which data and
 * attachments names share. database_folder gives the folder separately, and past_year_path
 * exchanges the folder part of a finished path. All of them read the shared current_company, and
 * current_rules may also write its extension.
 */
#include "core/paths/database_names.h"

#include "core/paths/merko_ini.h"
#include "core/paths/server_paths.h"
#include "core/state/company_state.h"
#include "core/state/past_years.h"

namespace zeter {

namespace {

// How names are formed: from current_company, or from another installation's merko.ini.
struct NameRules {
    // True when the files of all companies share one folder, so the name itself must carry the
    // company number.
    bool data_folder = false;
    QString ext;
};

NameRules current_rules() {
    auto& company = current_company();
    // The default is stored back, so later readers of dbExt see "fdb" instead of an empty text.
    if (company.dbExt.isEmpty())
        company.dbExt = QStringLiteral("fdb");
    return {!company.DBPath.isEmpty(), company.dbExt};
}

// Pads to four digits: 5 gives "0005", -5 gives "-0005", and 12345 stays as it is. Widening to 64
// bits before the negation keeps the smallest int from overflowing.
QString company_number(int n) {
    return n < 0 ? u'-' + QString::number(-static_cast<qint64>(n)).rightJustified(4, u'0')
                 : QString::number(n).rightJustified(4, u'0');
}

int selected_if_zero(int company) { return company == 0 ? current_company().izbrano_podjetje : company; }

// Company 0 stands for the attachments company, or the selected one when none is set.
int attachments_company(int company) {
    if (company != 0) return company;
    const int n = current_company().podjetje_priloge;
    return n >= 1 ? n : current_company().izbrano_podjetje;
}

// Index where the file name starts (after the last "\", "/" or ":").
qsizetype file_name_start(const QString& name) {
    // lastIndexOf gives -1 for a missing character, so a bare name starts at 0;
    // "D:\data\merko.fdb" gives 8.
    return std::max({name.lastIndexOf(u'\\'), name.lastIndexOf(u'/'), name.lastIndexOf(u':')}) + 1;
}

// Works in a fixed order: extension, upper case, year. The searches for the year's place rely on
// the first two being done. The folder part stays in front, so start remains valid throughout.
void normalize(QString& name, int year, int company, const NameRules& rules) {
    const qsizetype start = file_name_start(name);
    const qsizetype dot = name.lastIndexOf(u'.');
    QString ext = rules.ext;
    // A dot before start belongs to a folder: "a.b/merko" has no extension and gets one appended.
    if (dot >= start) {
        const QString old = name.mid(dot + 1);
        // The last test asks for a letter: "FDB" turns the new extension to upper case, while
        // "001" equals both its forms and does not.
        if (!old.isEmpty() && old == old.toUpper() && old != old.toLower())
            ext = ext.toUpper();
        name = name.left(dot + 1) + ext;
    } else {
        name += u'.' + ext;
    }
    if (rules.data_folder)
        name = name.toUpper();
    if (year < 0)
        return;
    const int leto = current_company().podatki_leto;
    // A given year wins; 0 falls back to podatki_leto, and when that is not positive either the
    // name stays without a year.
    const int y = year > 0 ? year : (leto > 0 ? leto : 0);
    if (y == 0)
        return;
    const QString year_text = QString::number(y);
    if (rules.data_folder) {
        // For company 5 and 2023, "V0005" is found in V0005_PODATKI.FDB and "_2023" goes in behind
        // it, giving V0005_2023_PODATKI.FDB. The number is then no longer followed by "_PODATKI.",
        // so a second call adds nothing. The search is case-sensitive and needs the upper-cased
        // name.
        const QString number = u'V' + company_number(selected_if_zero(company));
        for (const char* kind : {"_PODATKI.", "_PRILOGE."}) {
            const qsizetype at = name.indexOf(number + QLatin1String(kind));
            if (at >= 0) {
                name.insert(at + number.size(), u'_' + year_text);
                return;
            }
        }
        return;
    }
    const QString file = name.mid(start);
    const QString upper = file.toUpper();
    // merko.fdb becomes 2023_merko.fdb, and a name that already starts with the year is left
    // alone. Documents names match neither text and get no year.
    if ((upper.contains(u"MERKO.") || upper.contains(u"MERKO_PRILOGE.")) && !file.startsWith(year_text))
        name.insert(start, year_text + u'_');
}

QString without_trailing_delimiters(const QString& folder) {
    qsizetype end = folder.size();
    while (end > 0 && (folder.at(end - 1) == u'/' || folder.at(end - 1) == u'\\'))
        --end;
    return folder.left(end).toUpper();
}

bool same_folder(const QString& a, const QString& b) {
    // Two empty folders do not count as equal, so an unset exe_dir or ServerPath matches nothing.
    return !a.isEmpty() && !b.isEmpty() && without_trailing_delimiters(a) == without_trailing_delimiters(b);
}

bool is_own_folder(const QString& folder) {
    const auto& company = current_company();
    return same_folder(folder, company.exe_dir) || same_folder(folder, company.ServerPath);
}

bool ends_with_delimiter(const QString& s) { return s.endsWith(u'/') || s.endsWith(u'\\'); }

// base followed by part, with the server's separator between them when base lacks one.
QString join(const QString& base, const QString& part) {
    if (base.isEmpty() || part.isEmpty() || ends_with_delimiter(base))
        return base + part;
    return base + path_separator() + part;
}

QString with_trailing_separator(const QString& folder) {
    if (folder.isEmpty() || ends_with_delimiter(folder))
        return folder;
    return folder + path_separator();
}

}  // namespace

void normalize_database_file_name(QString& name, int year, int company) {
    normalize(name, year, company, current_rules());
}

QString database_file_name(const QString& name, int year, int company) {
    QString result = name;
    normalize_database_file_name(result, year, company);
    return result;
}

QString company_database_path(int year, int company, const QString& folder) {
    const int n = selected_if_zero(company);
    NameRules rules = current_rules();
    // The program's own folder, or a folder without a merko.ini, keeps the current rules;
    // otherwise both rules come from that file.
    if (!folder.isEmpty() && !is_own_folder(folder)) {
        const QString ini = merko_ini_file(folder);
        if (!ini.isEmpty()) {
            rules.data_folder = !read_ini_value(ini, QStringLiteral("DBPath")).trimmed().isEmpty();
            rules.ext = read_ini_value(ini, QStringLiteral("DBEXT")).trimmed();
            // Accepts the extension with or without its dot: ".gdb" and "gdb" give the same name.
            if (rules.ext.startsWith(u'.'))
                rules.ext.remove(0, 1);
            if (rules.ext.isEmpty())
                rules.ext = QStringLiteral("fdb");
        }
    }
    QString name = rules.data_folder ? (u'V' + company_number(n) + "_podatki." + rules.ext).toUpper()
                                     : "merko." + rules.ext;
    // A negative year asks for the plain name; 0 still goes to normalize, which may insert
    // podatki_leto.
    if (year >= 0)
        normalize(name, year, n, rules);
    return name;
}

QString attachments_database_path(int year, int company) {
    const int n = attachments_company(company);
    const NameRules rules = current_rules();
    QString name = rules.data_folder ? (u'V' + company_number(n) + "_PRILOGE." + rules.ext).toUpper()
                                     : "merko_priloge." + rules.ext;
    if (year >= 0)
        normalize(name, year, n, rules);
    return name;
}

QString documents_database_path(int company) {
    const int n = attachments_company(company);
    const NameRules rules = current_rules();
    return rules.data_folder ? (u'V' + company_number(n) + "_DOKUMENTI." + rules.ext).toUpper()
                             : "merko_dokumenti." + rules.ext;
}

QString database_folder(int company, const QString& folder) {
    const auto& cc = current_company();
    const int n = selected_if_zero(company);
    // The company folder, such as "5/" with "/" as the separator; join() puts it behind a base
    // folder.
    const QString part = n >= 1 ? QString::number(n) + path_separator() : QString();
    // With DBPath set the companies are told apart by file name, so no company folder is added.
    if (folder.isEmpty())
        return with_trailing_separator(cc.DBPath.isEmpty() ? join(cc.ServerPath, part) : cc.ServerPath);

    QString db_folder;
    QString map;
    if (is_own_folder(folder)) {
        db_folder = cc.DBPath;
        map = cc.map;
    } else {
        const QString ini = merko_ini_file(folder);
        if (ini.isEmpty())
            return with_trailing_separator(to_server_path(cc.DBPath.isEmpty() ? join(folder, part) : folder));
        // DBPath decides before Map, so Map is read only when DBPath is empty.
        db_folder = read_ini_value(ini, QStringLiteral("DBPath")).trimmed();
        if (db_folder.isEmpty())
            map = read_ini_value(ini, QStringLiteral("Map")).trimmed();
    }
    if (!db_folder.isEmpty())
        return to_server_path(with_trailing_separator(db_folder));
    if (!map.isEmpty())
        return with_trailing_separator(compose_mapped_path(to_server_path(join(folder, part)), map));
    return with_trailing_separator(to_server_path(join(folder, part)));
}

// Returns the path unchanged unless a year is known and both folders are set, as there is nothing
// to move between otherwise.
QString past_year_path(const QString& path, int year) {
    const auto& cc = current_company();
    const int y = year == 0 ? cc.podatki_leto : year;
    if (y <= 0 || cc.DBPath2.isEmpty() || cc.DBPath.isEmpty())
        return path;
    const QString upper = path.toUpper();
    const QString ext = (cc.dbExt.isEmpty() ? QStringLiteral("fdb") : cc.dbExt).toUpper();
    const bool on_second = upper.contains(cc.DBPath2.toUpper());
    // Replaces the first occurrence in any letter case and keeps the rest of the path as written.
    auto moved = [&](const QString& from, const QString& to) {
        QString r = path;
        const qsizetype at = r.indexOf(from, 0, Qt::CaseInsensitive);
        if (at >= 0)
            r.replace(at, from.size(), to);
        return r;
    };
    if (upper.contains("_PODATKI." + ext) || upper.contains("_PRILOGE." + ext)) {
        const auto& list = past_year_databases();
        // The search starts at the second entry, and the first one with the year decides: its
        // OkDbPath2 tells which folder the path must lie in, and the path moves only when it lies
        // in the other.
        for (std::size_t i = 1; i < list.size(); ++i) {
            if (list[i].Leto != y)
                continue;
            if (!on_second && list[i].OkDbPath2)
                return moved(cc.DBPath, cc.DBPath2);
            if (on_second && !list[i].OkDbPath2)
                return moved(cc.DBPath2, cc.DBPath);
            return path;
        }
    }
    // Reached for a year that is not in the list and for other kinds of file: these belong in
    // DBPath, so a path in DBPath2 is moved back.
    return on_second ? moved(cc.DBPath2, cc.DBPath) : path;
}

}  // namespace zeter
