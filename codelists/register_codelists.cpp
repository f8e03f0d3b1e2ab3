/*
 * Connects the code-list forms to hooks of the lower layers, which hold only factories and
 * callbacks and so need no knowledge of these forms. register_codelists installs them all in one
 * pass; the forms, extensions and pickers themselves are created later, when a hook is called.
 * Both picking callbacks answer with an empty optional when there is no choice to hand back.
 */
#include "codelists/register_codelists.h"

#include "codelists/izbira_vec_zapisov.h"
#include "codelists/postal/vp_posta.h"
#include "codelists/sifrant_edit_extensions.h"
#include "codelists/trace/sledljivost_sifrant.h"
#include "codelists/vf_izbira_vnosa.h"
#include "codelists/vp_sken_sifrant.h"
#include "core/lookups/code_list_registry.h"
#include "core/ui/messages.h"
#include "forms/lookup/vsif_edit.h"
#include "paramdialog/ekran/code_pick_dialog.h"
#include "paramdialog/multisif/multi_select_hook.h"

namespace zeter {

namespace {

// The several-codes field of the parameter dialog: the picker over the code list, built
// for each showing and freed after it.
std::optional<QString> open_code_list_picker(const MultiSelectRequest& r) {
    // The request is copied field by field into the options of the picker; only the first slot of
    // Moznosti is set here.
    MultiSelectForCodeListOptions o;
    o.ImeSifranta = r.code_list;
    o.Koda = r.codes;
    o.Polja = r.fields;
    o.Captions = r.captions;
    o.BoolPolja = r.bool_polja;
    o.DodatniPogoj = r.filter;
    o.NastejVse = r.obvezno_nastevaj;
    o.ImeBaze = r.connection_name;
    o.PreverjamOperatorje = r.preverjam_operatorje;
    o.Caption = r.caption;
    o.Moznosti[0] = r.konto_sintetika_izbira_analitiko;
    std::unique_ptr<TfIzbiraVecZapisov> picker;
    QString error;
    open_multi_select_for_code_list(o, picker, &error);
    if (!picker) return std::nullopt;
    // An error can come together with a picker; it is then reported and the picker is destroyed
    // without having been shown.
    if (!error.isEmpty()) {
        show_error(error);
        return std::nullopt;
    }
    picker->ShowModal();
    // Only an izhod of 0 counts as a confirmed choice. The codes are copied into the result before
    // the picker is freed on return.
    if (picker->izhod != 0) return std::nullopt;
    return picker->fIzbira;
}

}  // namespace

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
            // `code` goes in as the current value and comes out as the picked one. The call also
            // takes a second integer, which has no use here.
            int code = c.current, unused = 0;
            const ChooseRowResult r = pick_from_query_int(o, code, unused);
            if (!r.error.isEmpty()) show_error(r.error);
            if (!r) return std::nullopt;
            return code;
        });
    set_multi_select_opener(open_code_list_picker);
    install_code_list_trace();
    // Postal codes have forms of their own, so they are registered by name instead of falling to
    // the default forms set above.
    register_postal_codes();
    TStevilka::RegisterExtensions([](TStevilka* edit) -> std::unique_ptr<IStevilkaExtensions> {
        return std::make_unique<TStevilkaExtensions>(edit);
    });
}

}  // namespace zeter
