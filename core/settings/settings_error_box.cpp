/*
 * Shows error texts through a replaceable function pointer. set_settings_error_box stores the
 * system box in place of null, so show_error_message can call the loaded pointer without a check.
 */
#include "core/settings/settings_error_box.h"

#include "core/ui/messages.h"

#include <atomic>

namespace zeter {

namespace {

void system_error_box(const QString& text, const QString& caption) { show_error(text, caption); }

std::atomic<SettingsErrorBox> g_box{&system_error_box};

}  // namespace

SettingsErrorBox set_settings_error_box(SettingsErrorBox box) {
    return g_box.exchange(box ? box : &system_error_box);
}

void show_error_message(const QString& text, const QString& caption) {
    g_box.load()(text, caption.isEmpty() ? QStringLiteral("Napaka") : caption);
}

}  // namespace zeter
