/*
 * Gives the extensions their two shared checks, both of which report a failure to the user and
 * then return nothing, so callers only need to stop.
 */
#include "forms/lookup/sif_edit_extensions.h"

#include "core/lookups/code_list_registry.h"
#include "core/ui/messages.h"
#include "forms/lookup/vsif_edit.h"

namespace zeter {

Trec_sifrant* TSifrantEditExtensionsBase::code_list_of_edit() {
    Trec_sifrant* list = find_code_list(FInstance.Ime_sifranta());
    if (!list)
        show_error(QStringLiteral("Nepoznano ime sifranta ") + FInstance.Ime_sifranta());
    return list;
}

// " (12) Bolt" gives 12, the trimmed text between the brackets. A max_dolzina of 0 sets no limit
// on the length.
std::optional<QString> TSifrantEditExtensionsBase::checked_code(const QString& text, const Trec_sifrant& list) {
    QString code = text.trimmed();
    // A shown description "(code) name" gives its code.
    if (code.startsWith(u'(') && code.indexOf(u')') > 0)
        code = code.mid(1, code.indexOf(u')') - 1).trimmed();
    if (list.max_dolzina > 0 && code.size() > list.max_dolzina) {
        show_error(QStringLiteral("Šifra je predolga (največ %1 znakov): ").arg(list.max_dolzina) + code);
        return std::nullopt;
    }
    return code;
}

}  // namespace zeter
