#pragma once
// The hook every shown text passes before it reaches the screen. The system's texts
// are Slovenian and no other interface language exists, so the installed hook is the
// identity; the hook stays replaceable for a translation layer.

#include <QString>

#include <functional>

namespace zeter {

using UiTextHook = std::function<QString(const QString& text, int kind)>;

// kind classifies the text; every caller passes 0.
QString translate_ui_text(const QString& text, int kind = 0);

// Installs a hook; an empty one restores the identity. Returns the previous hook
// (empty for the identity).
UiTextHook set_ui_text_hook(UiTextHook hook);

}  // namespace zeter
