#pragma once
// The safety archives of one company in a folder: the names of its daily, weekly and
// monthly ZIP files, and the publication of a new daily archive with the rotation of the
// older ones (the daily file of the same weekday becomes a weekly one, a weekly file of
// that name a monthly one). The new archive is complete and verified before any file is
// moved; every move is checked and undone when a later one fails; the monthly file that
// is replaced is kept under a hidden name until the new set is in place. A run stopped at
// any moment loses no archive of an earlier day.

#include <QDate>
#include <QString>
#include <QStringList>

class QDateTime;

namespace zeter {

// The company number padded with zeros to at least two digits.
QString archive_company_code(int company);
// "mq_" + NN + "_d" + W + ".zip", W the weekday 1 (Sunday) ... 7 (Saturday).
QString daily_archive_name(int company, const QDate& day);
// "mq_" + NN + "_t" + K + ".zip", K = (day of the month + 6) div 7.
QString weekly_archive_name(int company, const QDate& daily_date);
// "mq_" + NN + "_m" + M + ".zip", M the month.
QString monthly_archive_name(int company, const QDate& weekly_date);

// The day of a file's time stamp; invalid when there is no such file.
QDate file_day(const QString& path);
// Sets a file's modification time; false when it cannot.
bool set_file_time(const QString& path, const QDateTime& when);

// Where the new archive of a company is written before it is published (hidden, in the
// folder of the archives).
QString pending_archive_path(const QString& folder, int company);

// Publishes the complete archive at pending_archive_path as the company's daily archive
// of now's day, stamped with now. Unless rewrite, the daily file of that weekday first
// becomes the weekly file of its date, and a weekly file of that name the monthly file
// of the weekly file's date (replacing an older one). False, with the reason in error,
// when any step fails: then every file is as it was before and the new archive is removed.
bool publish_daily_archive(const QString& folder, int company, const QDateTime& now, bool rewrite,
                           QString* error = nullptr);

// What a stopped run left in folder for the company: an unpublished new archive and the
// partial files of its writers are removed; a rotation stopped half way is undone (the
// files back under their old names), one that had published its new daily file is
// finished. Only for a run that holds the data folder's archive lock. A journal that is not
// whole, or that this user does not obey (journal_owner.h), is applied in no part and nothing
// is removed: the text that says so (else empty).
QString recover_interrupted_archive(const QString& folder, int company);

// The names whose atomic-writer temporaries (".<name>.XXXXXX") a run of the company leaves
// in the folder of its archives when it is killed.
QStringList archive_leftover_names(int company);

}  // namespace zeter
