#pragma once
// The multi-select list of a code list belongs to the code-list library, which is built
// after the parameter dialog; it registers its opener here at start-up. Without one the
// picker's "..." button says the function is not available.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zeter {

struct MultiSelectRequest {
    QString code_list;
    QString codes;  // the list text to start from
    bool konto_sintetika_izbira_analitiko = false;
    QString caption;
    bool preverjam_operatorje = true;
    QString connection_name;
    bool obvezno_nastevaj = false;
    QString filter;
    QStringList bool_polja;
    QStringList captions;
    QStringList fields;
};

// The chosen codes as a list text; nullopt when the user closed the list without confirming.
using MultiSelectOpener = std::function<std::optional<QString>(const MultiSelectRequest&)>;

MultiSelectOpener set_multi_select_opener(MultiSelectOpener opener);  // returns the previous one
bool multi_select_available();
// The registered opener's answer; nullopt, after the "not available" box, without one.
std::optional<QString> open_multi_select(const MultiSelectRequest& request);

}  // namespace zeter
