/*
 * Holds the table that ties command-line arguments to actions, and the lookup that searches it.
 * The lookup walks the rows from top to bottom and answers with the first one whose place and text
 * both fit, so the order of the rows is part of the behaviour. It only identifies a word; the
 * value behind a prefix is left for the caller to cut from its own argument.
 */
#include "admin/command_words.h"

namespace zeter {

const std::vector<CommandWord>& command_words() {
    using A = WordAction;
    using M = WordMatch;
    using P = WordPlace;
    // Built once, on the first call, and never changed, so the row pointers handed out by
    // find_command_word stay valid. K is a prefix row: any first argument that begins with K and
    // fits no earlier row lands there, so a new first word beginning with K must stand above it.
    static const std::vector<CommandWord> words = {
        {"SYSDBA", M::Exact, P::Any, A::CoreSwitch, false},
        {"SQLSCRIPT", M::Exact, P::Any, A::CoreSwitch, false},
        {"OPENSQLSCRIPT", M::Exact, P::Any, A::CoreSwitch, false},
        {"ARHREPORT", M::Exact, P::Any, A::CoreSwitch, false},
        {"RESREPORT", M::Exact, P::Any, A::CoreSwitch, false},
        {"LOCALSTART=", M::Prefix, P::Any, A::LocalStart, false},
        {"?", M::Exact, P::First, A::Help, true},
        {"/?", M::Exact, P::First, A::Help, true},
        {"INIFILE=", M::Prefix, P::Any, A::IniFile, false},
        {"SKUSER=", M::Prefix, P::First, A::SharedUser, false},
        {"K", M::Prefix, P::First, A::BackupCopy, true},
        {"ARHIV", M::Exact, P::First, A::AutoArchive, true, false, false},
        {"ARHIVRW", M::Exact, P::First, A::AutoArchive, true, false, true},
        {"ARHIV_RW", M::Exact, P::First, A::AutoArchive, true, false, true},
        {"ARHIVVSE", M::Exact, P::First, A::AutoArchive, true, true, false},
        {"ARHIV_VSE", M::Exact, P::First, A::AutoArchive, true, true, false},
        {"ARHIVRWVSE", M::Exact, P::First, A::AutoArchive, true, true, true},
        {"ARHIV_RW_VSE", M::Exact, P::First, A::AutoArchive, true, true, true},
        {"ST_ARHIV", M::Exact, P::First, A::ArchiveSchedule, false},
        {"ARHRESFB4", M::Exact, P::First, A::EmbeddedArchive, true},
        {"PRENOS", M::Exact, P::First, A::Transfer, true},
        {"MENJAJVERZIJO", M::Exact, P::First, A::VersionChange, true},
        {"MENJAVAVERZIJE", M::Exact, P::First, A::VersionChange, true},
        {"IBUSER", M::Exact, P::Any, A::MerkoUserIb, true},
        {"FBUSER", M::Exact, P::Any, A::MerkoUserFb, true},
        {"PUBLIC", M::Exact, P::Any, A::PublicUser, true},
        {"INI", M::Exact, P::First, A::CompanyListWrite, false},
        {"INI", M::Exact, P::Second, A::CompanyListRead, false},
        {"GOTOID=", M::Prefix, P::Any, A::GotoCompany, false},
        {"PREIMENUJ_FDB", M::Exact, P::First, A::RenameDatabases, true},
        {"SERVISNO_GESLO", M::Exact, P::First, A::ServicePassword, true},
        {"URLSERVER=", M::Contains, P::Any, A::InformationService, false},
    };
    return words;
}

const CommandWord* find_command_word(const QString& argument, int position) {
    const QString word = argument.toUpper();
    for (const CommandWord& w : command_words()) {
        // The place is tested before the text because one text may own two rows: INI at position 0
        // gives CompanyListWrite, at position 1 CompanyListRead, and at position 2 no row.
        if (w.place == WordPlace::First && position != 0) continue;
        if (w.place == WordPlace::Second && position != 1) continue;
        const QLatin1String text(w.word);
        // "?" and "/?" are taken exactly as typed.
        const QString& compared = w.action == WordAction::Help ? argument : word;
        // Example: skuser=ana as the first argument is compared as SKUSER=ANA and fits the prefix
        // row SKUSER=.
        const bool hit = w.match == WordMatch::Exact    ? compared == text
                         : w.match == WordMatch::Prefix ? compared.startsWith(text)
                                                        : compared.contains(text);
        if (hit) return &w;
    }
    return nullptr;
}

}  // namespace zeter
