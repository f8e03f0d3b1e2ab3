/*
 * Routes texts through one process-wide, replaceable hook, created empty on first use; while it is
 * empty, texts come back unchanged, whatever their kind.
 */
#include "core/ui/ui_text_hook.h"

#include <utility>

namespace zeter {

namespace {
UiTextHook& installed_hook() {
    static UiTextHook hook;
    return hook;
}
}  // namespace

QString translate_ui_text(const QString& text, int kind) {
    const UiTextHook& hook = installed_hook();
    return hook ? hook(text, kind) : text;
}

UiTextHook set_ui_text_hook(UiTextHook hook) {
    return std::exchange(installed_hook(), std::move(hook));
}

}  // namespace zeter
