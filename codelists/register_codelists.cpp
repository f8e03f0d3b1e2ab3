#include "codelists/register_codelists.h"

#include "codelists/sifrant_edit_extensions.h"
#include "codelists/vf_izbira_vnosa.h"
#include "codelists/vp_sken_sifrant.h"
#include "core/lookups/code_list_registry.h"
#include "core/ui/messages.h"
#include "forms/lookup/vsif_edit.h"
#include "paramdialog/ekran/code_pick_dialog.h"

namespace zeter {

void register_codelists() {
    code_list_registry().set_default_forms(
        {&Tvf_sken_sifrant::staticMetaObject, [](QWidget* parent) -> QWidget* { return new Tvf_sken_sifrant(parent); }},
        {&Tvf_sken_sifrant_vnos::staticMetaObject,
         [](QWidget* parent) -> QWidget* { return new Tvf_sken_sifrant_vnos(parent); }});
    TVSifEdit::RegisterExtensions(
        [](TVSifEdit& edit) -> std::unique_ptr<TSifrantEditExtensionsBase> {
            return std::make_unique<TSifrantEditExtensions>(edit);
        });
    paramdialog::set_table_code_chooser(
        [](QWidget*, const paramdialog::TableCodeChoice& c) -> std::optional<int> {
            PickFromQueryOptions o;
            o.NewCaption = c.caption;
            o.SqlStr = c.sql;
            o.ime_v1 = c.code_field;
            o.nazivi_stolpcev = c.headers;
            o.ime_baze = c.connection;
            o.obvestilo_ni_zapisov = true;
            o.na_prvi_zapis = c.na_prvi_zapis;
            int code = c.current, unused = 0;
            const ChooseRowResult r = pick_from_query_int(o, code, unused);
            if (!r.error.isEmpty()) show_error(r.error);
            if (!r) return std::nullopt;
            return code;
        });
    TStevilka::RegisterExtensions([](TStevilka* edit) -> std::unique_ptr<IStevilkaExtensions> {
        return std::make_unique<TStevilkaExtensions>(edit);
    });
}

}  // namespace zeter
