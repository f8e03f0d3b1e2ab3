#pragma once
// Controls that see the form's key strokes before the form's key dispatcher does (the
// code-list edit: F1 opens its list, Enter and the arrows arm its exit check). The
// base forms call the focused control's hook first; a key set to 0 is handled.

#include <QtGlobal>

class QObject;

namespace zeter {

class KeyHookControl {
public:
    virtual ~KeyHookControl() = default;
    virtual void vp_prazna_keydown_klic(QObject* sender, quint16& key, Qt::KeyboardModifiers shift) = 0;
};

}  // namespace zeter
