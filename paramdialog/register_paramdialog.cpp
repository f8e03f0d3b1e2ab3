#include "paramdialog/register_paramdialog.h"

#include "forms/interfaces/param_dialog.h"
#include "paramdialog/ekran/form_ekran.h"

namespace zeter {

// The framework's parameter-dialog point hands out the real dialog.
void register_paramdialog() {
    set_param_dialog_factory([](const QString& caption, int help_topic) -> std::unique_ptr<zeter::TForm_ekran> {
        return std::make_unique<paramdialog::TForm_ekran>(nullptr, caption, help_topic, false);
    });
}

}  // namespace zeter
