#pragma once
// The restore of a company from its safety archives: the daily, weekly, monthly and
// manual ZIP files of its folder are offered in the parameter dialog, the chosen one is
// unpacked (only inside the company folder) and its backups restored into the company's
// data database and, when asked, its attachments database. A database in use is not
// touched, and the current database stays until the restored one has opened.

#include <QDate>
#include <QString>

#include <vector>

class QWidget;

namespace zeter {

struct SafetyArchive {
    int kind = 0;       // 1 daily, 2 weekly, 3 monthly, 4 manual
    QString file_name;  // in the company folder
    QDate date;         // the day of its time stamp
};

// The company's archives in its folder: "mq_NN_d*.zip", "mq_NN_t*.zip", "mq_NN_m*.zip",
// "podw.zip", by kind and within a kind oldest first; at most 30.
std::vector<SafetyArchive> list_safety_archives(const QString& company_folder, int company);

// "Dnevni arhiv  z dne  16.03.2026  (mq_01_d2.zip)".
QString safety_archive_caption(const SafetyArchive& archive);

enum class SafetyRestore { Cancelled, NothingToRestore, Refused, Failed, Restored };

// The whole command for the company: the dialog, the checks and the restore, each
// outcome told in a message box. Returns the outcome.
SafetyRestore restore_from_safety_archive(int company, QWidget* parent = nullptr);

}  // namespace zeter
