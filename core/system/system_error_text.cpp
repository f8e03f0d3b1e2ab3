/*
 * Turns an errno value into a phrase for the user, by one switch that keeps no state and does not
 * read errno itself. Callers pass the number in, taken before a later call can change it. The
 * phrases start in lower case and have no full stop, so they fit after a colon or before a
 * bracketed detail.
 */
#include "core/system/system_error_text.h"

#include <cerrno>

namespace zeter {

QString system_error_text(int error_number) {
    switch (error_number) {
    case ENOENT: return QStringLiteral("mapa ali datoteka ne obstaja");
    case ENOTDIR: return QStringLiteral("del poti ni mapa");
    case EISDIR: return QStringLiteral("to ime ima mapa");
    case EACCES:
    case EPERM: return QStringLiteral("ni dovoljenja za dostop");
    case EROFS: return QStringLiteral("disk je samo za branje");
    case ENOSPC: return QStringLiteral("na disku ni več prostora");
    case EDQUOT: return QStringLiteral("kvota diska je porabljena");
    case EEXIST: return QStringLiteral("datoteka s tem imenom že obstaja");
    case ENOTEMPTY: return QStringLiteral("mapa ni prazna");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("datoteka je v uporabi");
    case ENAMETOOLONG: return QStringLiteral("ime datoteke je predolgo");
    case EXDEV: return QStringLiteral("mapa je na drugi napravi (disku)");
    case ELOOP: return QStringLiteral("pot vsebuje preveč simbolnih povezav");
    case EMFILE:
    case ENFILE: return QStringLiteral("odprtih je preveč datotek");
    case EIO: return QStringLiteral("napaka pri branju ali pisanju diska");
    case EFBIG: return QStringLiteral("datoteka je prevelika");
    case ENOMEM: return QStringLiteral("ni dovolj pomnilnika");
    case EINVAL: return QStringLiteral("neveljavno ime ali vrednost");
    // EWOULDBLOCK has the same value on Linux, so a case of its own would not compile there.
    case EAGAIN: return QStringLiteral("vir trenutno ni na voljo");
    default: return QStringLiteral("sistemska napaka %1").arg(error_number);
    }
}

}  // namespace zeter
