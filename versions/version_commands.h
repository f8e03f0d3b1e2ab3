#pragma once
// The main form's version commands: F3 "Nova verzija (internet)" (the service login,
// then the version window), the proxy settings of its "Nastavitve" button, the copy of
// new versions from a folder, and the unattended change of one program at start-up.

#include <QString>

#include <vector>

class QWidget;

namespace zeter {
class Tform_zeti_v2;
}

namespace zeter::versions {

void OpenVersionChangeOverInternet(QWidget* owner);
void edit_proxy_settings();
void CopyNewVersionFromFolder(QWidget* owner);

// The change of one program (its file name) with the remembered login; true when it was
// replaced. With parameters the program is started afterwards with them.
bool unattended_version_change(const QString& program, const QString& parameters, QWidget* owner = nullptr);

// A secret setting (scrambled): written without its value reaching the change log,
// which only hears that it changed.
bool write_secret_setting(const QString& name, const QString& plain);
QString read_secret_setting(const QString& name);

// The programs the copy from a folder knows: code (upper case) and title.
struct CopyProgram {
    const char* code;
    const char* title;
};
const std::vector<CopyProgram>& copy_program_table();

}  // namespace zeter::versions
