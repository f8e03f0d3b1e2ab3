#pragma once
// Every command-line word of zeter as data: where it may stand, how it is matched, what
// runs it and whether the program ends after it. The dispatch and the help text both
// answer to this one table.

#include <QString>

#include <vector>

namespace zeter {

enum class WordPlace { First, Second, Any };
enum class WordMatch { Exact, Prefix, Contains };

enum class WordAction {
    CoreSwitch,           // SYSDBA, SQLSCRIPT ...: read by the core's start-up
    LocalStart,           // LOCALSTART=folder
    Help,                 // ? and /?
    IniFile,              // INIFILE=path
    BackupCopy,           // K + copy number
    SharedUser,           // SKUSER=user
    AutoArchive,          // ARHIV and its forms, [folder] [from [to]]
    ArchiveSchedule,      // ST_ARHIV
    EmbeddedArchive,      // ArhResFb4 old new
    Transfer,             // PRENOS source target
    VersionChange,        // MENJAJVERZIJO program [parameters]
    MerkoUserIb,          // IBUSER
    MerkoUserFb,          // FBUSER
    PublicUser,           // PUBLIC
    CompanyListWrite,     // INI first
    CompanyListRead,      // INI second
    GotoCompany,          // GOTOID=number
    RenameDatabases,      // PREIMENUJ_FDB
    InformationService,   // URLSERVER=address
    ServicePassword,      // SERVISNO_GESLO number, the password on standard input
};

struct CommandWord {
    const char* word;  // upper case
    WordMatch match;
    WordPlace place;
    WordAction action;
    bool ends_program;
    // Archive flags of the ARHIV forms.
    bool all_companies = false;
    bool rewrite = false;
};

const std::vector<CommandWord>& command_words();

// The row that an argument at a position (0 = the first) stands for; nullptr when it is
// none. The argument is compared upper-cased.
const CommandWord* find_command_word(const QString& argument, int position);

}  // namespace zeter
