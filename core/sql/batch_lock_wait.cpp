#include "core/sql/batch_lock_wait.h"

#include "core/settings/settings.h"

namespace zeter {

int batch_lock_wait_seconds() {
    const int seconds = read_setting(QStringLiteral("SQL"), QStringLiteral("PaketnoCakanjeNaZaklep"),
                                     kDefaultBatchLockWaitSeconds, true, RegistryRoot::Default, true)
                            .toInt();
    return seconds > 0 ? seconds : kDefaultBatchLockWaitSeconds;
}

}  // namespace zeter
