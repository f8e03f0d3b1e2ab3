/*
 * Turns a user's rights text into Pravice flags on a folder buffer, and those flags into
 * comma-separated code lists. The text is first normalised to items between plus signs;
 * apply_folder_rights then looks up folder codes and program names in it, and compact_buffer can
 * drop the entries left without the right. The two list builders load a buffer of their own, run
 * it through these steps and collect the codes for one program. Index 0 of a buffer is a
 * placeholder, so entries start at 1.
 */
#include "scanning/folders/folder_rights.h"

#include "core/settings/program_parameters.h"
#include "core/state/company_state.h"
#include "core/state/menu_rights.h"
#include "scanning/store/document_store.h"

#include <algorithm>

namespace zeter::scanning {

namespace {

bool allowed_char(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'(' || c == u')' || c == u'+' || c == u'-';
}

// Builds a new buffer from copies with Node cleared and replaces the old one, so pointers into the
// old one must not be kept. The root and the program heading (level 1, no code, Naziv equal to
// ImePrograma) stay even without Pravice.
void compact_buffer(RecSkenBufMape& b) {
    RecSkenBufMape kept(1);
    RecSkenBufMape dropped;
    for (std::size_t i = 1; i < b.size(); ++i) {
        SkenMapaEntry e = b[i];
        e.Node = nullptr;
        const bool root = e.Nivo == 0 && e.Sifra == 0;
        const bool program = e.Nivo == 1 && e.Sifra == 0 && e.Naziv.compare(e.ImePrograma, Qt::CaseInsensitive) == 0;
        if (e.Pravice || root || program) kept.push_back(e);
        else dropped.push_back(e);
    }
    sort_folder_buffer(kept);
    int deepest = 0;
    for (const SkenMapaEntry& e : kept) deepest = std::max(deepest, e.Nivo);
    // Code 0 marks an entry without a code and never matches. The search in kept skips the
    // placeholder at index 0; dropped has none.
    auto find = [](const RecSkenBufMape& list, int code, bool from_one) -> const SkenMapaEntry* {
        for (std::size_t i = from_one ? 1 : 0; i < list.size(); ++i)
            if (list[i].Sifra != 0 && list[i].Sifra == code) return &list[i];
        return nullptr;
    };
    // A pass lifts an orphan past one dropped parent, so a chain of dropped folders takes several
    // passes. Folder 7 (level 3) under dropped 5 (level 2) under kept 3 gets level 2 and parent 3,
    // and later passes leave it alone. A parent found in neither list sends the entry to level 0.
    for (int round = 0; round < deepest; ++round) {
        for (std::size_t i = 1; i < kept.size(); ++i) {
            SkenMapaEntry& e = kept[i];
            if (e.Sifra == 0 || e.NadMapa == 0 || find(kept, e.NadMapa, true)) continue;
            if (const SkenMapaEntry* former = find(dropped, e.NadMapa, false)) {
                e.Nivo = former->Nivo;
                e.NadMapa = former->NadMapa;
            } else {
                e.Nivo = 0;
                e.NadMapa = 0;
            }
        }
    }
    sort_folder_buffer(kept);
    b = std::move(kept);
}

}  // namespace

QString normalise_folder_rights(const QString& rights) {
    QString t = rights.toUpper().trimmed();
    for (QChar& c : t)
        if (!allowed_char(c)) c = u'+';
    // Outer plus signs let a search for "+5+" match whole items only, also at both ends: "qunto(1,
    // 2)" becomes "+QUNTO(1+2)+". Blank text ends as a single "+".
    t = "+" + t + "+";
    while (t.contains(QLatin1String("++"))) t.replace(QLatin1String("++"), QLatin1String("+"));
    return t;
}

void apply_folder_rights(const QString& rights, RecSkenBufMape& b, bool all_allowed, bool compact) {
    if (all_allowed) {
        for (std::size_t i = 1; i < b.size(); ++i)
            if (b[i].Nivo > 0 || b[i].Sifra != 0) b[i].Pravice = true;
    } else {
        // Blank rights return before anything is changed: the flags keep their present values and
        // compact has no effect.
        if (rights.trimmed().isEmpty()) return;
        const QString t = normalise_folder_rights(rights);
        // Folder codes count only ahead of the first letter, because later numbers can belong to a
        // program's brackets. In "+3+5+QUNTO(1+2+-0)+" the first letter is at 5: "+5+" at 2 grants
        // folder 5, but "+2+" at 12 does not grant folder 2.
        qsizetype first_letter = t.size();
        for (qsizetype i = 0; i < t.size(); ++i)
            if (t[i] >= u'A' && t[i] <= u'Z') {
                first_letter = i;
                break;
            }
        for (std::size_t i = 1; i < b.size(); ++i) {
            SkenMapaEntry& e = b[i];
            e.Pravice = false;
            if (e.Sifra != 0) {
                const qsizetype at = t.indexOf("+" + QString::number(e.Sifra) + "+");
                e.Pravice = at >= 0 && at <= first_letter;
            } else if (e.Nivo == 1 || e.Nivo == 2) {
                const QString program = e.ImePrograma.toUpper();
                if (t.contains("+" + program + "+")) {
                    e.Pravice = true;
                } else if (const qsizetype open = t.indexOf("+" + program + "("); open >= 0) {
                    const qsizetype start = open + program.size() + 2;
                    const qsizetype close = t.indexOf(u')', start);
                    // For QUNTO in the text above the list is "+1+2+-0+": program folders 1 and 2
                    // are granted at level 2, while "-0" denies the level 1 entry. Without a
                    // closing bracket the list runs to the end of the text.
                    const QString list = "+" + t.mid(start, close < 0 ? -1 : close - start) + "+";
                    if (e.Nivo == 2) e.Pravice = list.contains("+" + QString::number(e.ProgMapaSifra) + "+");
                    else e.Pravice = !list.contains(QLatin1String("-0+"));
                }
            }
        }
    }
    if (compact) compact_buffer(b);
}

bool user_has_all_folder_rights() {
    const TPodatkiPodjetja& cc = current_company();
    return cc.user_id == -1 || grants_all_users_rights(cc.menuji);
}

bool scan_folders_restricted() { return !user_has_all_folder_rights(); }
bool program_folders_restricted() { return !user_has_all_folder_rights(); }

QString allowed_scan_folder_codes(const QString& program) {
    // The leading "0" means the result is never empty.
    QString list = QStringLiteral("0");
    RecSkenBufMape b;
    if (!load_folder_buffer(b, false, false) || folder_count(b) == 0) return list;
    const QString prog = program.isEmpty() ? current_program_code() : program.toUpper();
    if (user_has_all_folder_rights()) apply_folder_rights({}, b, true, false);
    else apply_folder_rights(current_company().priloge_mape, b, false, true);
    for (std::size_t i = 1; i < b.size(); ++i) {
        const SkenMapaEntry& e = b[i];
        // The flag is still tested after compacting, since blank rights skip the compacting.
        if (e.Sifra == 0 || !e.Pravice) continue;
        // A folder without MapaPrograma counts for every program, and the program "*" takes the
        // folders of all programs.
        if (!e.MapaPrograma.isEmpty() && e.MapaPrograma.compare(prog, Qt::CaseInsensitive) != 0 && prog != u'*')
            continue;
        list += "," + QString::number(e.Sifra);
    }
    return list;
}

QString allowed_program_folder_codes(const QString& program) {
    RecSkenBufMape b;
    if (!load_folder_buffer(b, true, true) || folder_count(b) == 0 || user_has_all_folder_rights()) return {};
    const QString prog = program.isEmpty() ? current_program_code() : program.toUpper();
    QVariant all = false;
    get_program_parameter(prog == QLatin1String("QUNTO") ? QStringLiteral("SKEN_MAPE_PRAVICE_PROG_QUNTO")
                                                          : QStringLiteral("SKEN_MAPE_PRAVICE_PROG_OSTALO"),
                          all);
    // With the parameter on, the rights text is not applied and the program's level 2 entries all
    // count.
    if (!all.toBool()) apply_folder_rights(current_company().priloge_mape, b, false, true);
    QStringList codes;
    for (std::size_t i = 1; i < b.size(); ++i) {
        const SkenMapaEntry& e = b[i];
        if (e.Nivo != 2 || e.ImePrograma.compare(prog, Qt::CaseInsensitive) != 0) continue;
        if (all.toBool() || e.Pravice) codes << QString::number(e.ProgMapaSifra);
    }
    return codes.isEmpty() ? QStringLiteral("0") : codes.join(u',');
}

}  // namespace zeter::scanning
