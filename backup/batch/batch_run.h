#pragma once
// One batch run over a range of companies: the log (rewritten or appended, its header),
// the shared and companies databases first, then every company's databases through the
// per-database cycle, and the closing line. The caller has asked the choices and shows
// the log.

#include "backup/batch/batch_mode.h"

#include <QString>

#include <functional>

namespace zeter {

class TSplash;

namespace db {
class Dataset;
}

// The closing line of a run that renames or archives: how many it renamed or made, or
// that it did none and why; empty for the other modes.
QString batch_summary_line(BatchMode mode, int renamed, qsizetype archives, bool errors);

struct BatchRunResult {
    bool opened = false;  // the log could be opened (else nothing ran)
    bool busy = false;    // another run works in the data folder (nothing ran)
    bool errors = false;
    bool cancelled = false;
    QString log_path;
};

// companies: SIFRA, NAZIV of the range, in order. before_companies_db / after_companies_db
// close and reopen the caller's own connection to the companies database around its cycle.
BatchRunResult run_batch(const BatchChoices& choices, const QString& installation_folder,
                         db::Dataset& companies, TSplash* splash,
                         const std::function<void()>& before_companies_db = {},
                         const std::function<void()>& after_companies_db = {});

// At the program's start, before any database opens: every reindex of the data folder
// that a kill left half-way (a first temporary "_rdx" beside its database) is recovered as
// the next run would recover it, with its lines in NapakeRdx.txt. Nothing is done while
// another run holds the data folder. The number of databases recovered or looked at.
int recover_interrupted_reindexes(const QString& installation_folder);

// The log header's title and the finishing line of a run without errors.
QString batch_title(const BatchChoices& choices);
QString batch_no_errors_line(const BatchChoices& choices);
// "Baze: Firme; Skupna; Merko; ..." of the header.
QString batch_databases_text(const BatchChoices& choices);
// The name word of modes 21 and 22: "ZAVIZ" or "SKUPNA".
QString alone_name_word(const BatchChoices& choices);

}  // namespace zeter
