#pragma once
// Deleting a company from the register: F7 with its data (its databases and safety
// archives are kept in the folder of deleted companies, or in the hidden-data-folder
// layout its databases are dropped on the server and its archives kept) and Alt+F7 from
// the list only. Both delete the company's rows of the companies database at once and
// save the register. A company whose databases someone still uses, or whose databases
// cannot be examined, is not touched: the command says who is in them.

#include <QString>
#include <QStringList>

#include <functional>

namespace zeter {

namespace memdata {
class MemDataset;
}

// The shared-password administrator login (filled by the users library): true when the
// administrator logged in for the action.
using SharedPasswordLogin = std::function<bool(const QString& action_text)>;
SharedPasswordLogin set_shared_password_login(SharedPasswordLogin login);  // returns the previous one
// Whether a library fills the login.
bool shared_password_login_available();
// Runs the login for the action; false (the point reported empty) when nothing fills it.
bool run_shared_password_login(const QString& action_text);

struct CompanyDeletion {
    QString firme_connection;                  // the companies database (baza_firme)
    memdata::MemDataset* companies = nullptr;  // mtFirme; the company's row goes
    std::function<bool()> save_register;       // writes ZAVIZ and merko.ini from mtFirme
    bool* ok_user_skupna_gesla = nullptr;      // the shared-password login of this run
};

enum class DeleteRight { Allowed = 0, NoRight = 1, NoSuchUser = 2 };

// The company's own user table under the shared user base: whether the user may delete
// the company (+P among the rights). Group administrators and a database that does not
// open raise no objection.
DeleteRight company_delete_right(int company);

// base + "arhivf7/" + n + "/": base is the working folder when it is given and exists,
// else the folder that holds the company folder.
QString deleted_companies_folder(const QString& working_folder, const QString& parent_folder, int company);

// The files of the company folder that are kept when the company is deleted (bare
// names, each once, in the order of their patterns).
QStringList files_to_keep(const QString& company_folder, int company, bool hidden_layout);

// F7 and Alt+F7. True when the company was deleted.
bool delete_company_with_data(const CompanyDeletion& deletion, int company, const QString& name);
bool remove_company_from_list(const CompanyDeletion& deletion, int company, const QString& name);

}  // namespace zeter
