// The updater's command line: -App= -Cap= -Url= -Aut=.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace upvane {

struct Params {
    QString App;          // program file to replace
    QString Cap;          // caption of the program's main window (kept, required)
    QString Url;          // address of the new version
    QString Aut;          // arguments for starting the program again
    QString AppDir;       // folder of App
    QString AppFileName;  // file name of App
    QString UrlFileName;  // file name of Url
    bool UnZipp = false;  // Url is a ZIP of another name: unpack App from it
};

// Reads the keys (case-sensitive, at the start of an argument; the last one counts;
// other arguments are ignored). Fails without arguments, when App, Cap or Url is
// missing or empty, or when App or Url has no usable file name.
std::optional<Params> ProcessParamStr(const QStringList& arguments);

// Whether App is a program here: ".exe" in any case, or an executable regular file.
bool is_program(const QString& app);

}  // namespace upvane
