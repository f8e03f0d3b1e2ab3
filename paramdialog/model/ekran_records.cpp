/*
 * Sorts entry kinds by whether their row binds two controls; EkranModel::error_focus uses it to
 * pick the control.
 */
#include "paramdialog/model/ekran_records.h"

namespace zeter {

bool kind_has_pair(int tip) {
    using namespace ekran_kind;
    switch (tip) {
    case dva_datuma:
    case dva_zneska:
    case sifrant_od_do_i:
    case sifrant_od_do_c:
    case dve_besedili:
    case dve_celi_stevili:
        return true;
    default:
        return false;
    }
}

}  // namespace zeter
