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

class Tform_zeti_v2;
namespace memdata {
class MemDataset;
}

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

// The companies of "firme.mrk" (one a line: number ";" name ";") into the list: emptied
// first, a line whose number is below 1 skipped; a text that is not UTF-8 is Windows-1250.
// Returns the rows added.
int read_company_names(const QByteArray& text, memdata::MemDataset& companies);

// "Restore nazivov podjetij iz skupnega varnost. arhiva": the data folder asked (setting
// "arhiv_pot"), "firme.mrk" read from its "mq_arhiv.zip" into the main form's company list,
// which the form's save action stores. Each failure is told; the list stays as it was.
void restore_company_names_from_archive(Tform_zeti_v2& form);

}  // namespace zeter
