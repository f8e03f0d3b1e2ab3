#include "paramdialog/register_paramdialog.h"

namespace zeter {

// The dialog's data model, output codec and layout are plain code; the widget that fills
// the framework's parameter-dialog factory is not built yet, so the point stays empty
// and answers "not available".
void register_paramdialog() {}

}  // namespace zeter
