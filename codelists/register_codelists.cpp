#include "codelists/register_codelists.h"

#include "codelists/vp_sken_sifrant.h"
#include "core/lookups/code_list_registry.h"

namespace zeter {

void register_codelists() {
    code_list_registry().set_default_forms(
        {&Tvf_sken_sifrant::staticMetaObject, [](QWidget* parent) -> QWidget* { return new Tvf_sken_sifrant(parent); }},
        {&Tvf_sken_sifrant_vnos::staticMetaObject,
         [](QWidget* parent) -> QWidget* { return new Tvf_sken_sifrant_vnos(parent); }});
}

}  // namespace zeter
