/*
 * Translates between Qt keys and virtual-key codes, and passes key-downs to the handlers bound to
 * those codes. Both directions search the same two tables and work out digits, letters and
 * function keys by offset, so one table row serves both. Tvc_key uses the code itself as the index
 * into its 256 handlers.
 */
#include "forms/keys/vc_key.h"

namespace zeter {

namespace {

struct KeyPair {
    int qt;
    quint16 vk;
};

// Keys whose code does not follow from the character.
constexpr KeyPair named_keys[] = {
    {Qt::Key_Backspace, vk::Back}, {Qt::Key_Tab, vk::Tab},         {Qt::Key_Backtab, vk::Tab},
    {Qt::Key_Return, vk::Return},  {Qt::Key_Enter, vk::Return},    {Qt::Key_Shift, vk::Shift},
    {Qt::Key_Control, vk::Control}, {Qt::Key_Alt, vk::Menu},       {Qt::Key_Escape, vk::Escape},
    {Qt::Key_Space, vk::Space},    {Qt::Key_PageUp, vk::PgUp},     {Qt::Key_PageDown, vk::PgDn},
    {Qt::Key_End, vk::End},        {Qt::Key_Home, vk::Home},       {Qt::Key_Left, vk::Left},
    {Qt::Key_Up, vk::Up},          {Qt::Key_Right, vk::Right},     {Qt::Key_Down, vk::Down},
    {Qt::Key_Insert, vk::Insert},  {Qt::Key_Delete, vk::Delete},
};

// Keys that have a code of their own on the numeric keypad.
constexpr KeyPair keypad_keys[] = {
    {Qt::Key_Asterisk, vk::Multiply}, {Qt::Key_Plus, vk::GreyPlus},   {Qt::Key_Minus, vk::GreyMinus},
    {Qt::Key_Period, vk::Decimal},    {Qt::Key_Comma, vk::Decimal},   {Qt::Key_Slash, vk::Divide},
};

}  // namespace

quint16 vk_from_qt_key(int qt_key, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    // The keypad goes first, so keypad 5 gives 96 + 5 = 101 while the main 5 gives 53. A keypad
    // key not found here, such as Enter, falls through to the common keys.
    if (keypad) {
        for (const KeyPair& k : keypad_keys)
            if (k.qt == qt_key)
                return k.vk;
        if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9)
            return static_cast<quint16>(96 + qt_key - Qt::Key_0);
    }
    for (const KeyPair& k : named_keys)
        if (k.qt == qt_key)
            return k.vk;
    // The codes run without a gap: F5 gives 112 + 4 = 116 and F24 gives 135.
    if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24)
        return static_cast<quint16>(vk::F1 + qt_key - Qt::Key_F1);
    if ((qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) || (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z))
        return static_cast<quint16>(qt_key);  // the codes of digits and letters are their ASCII codes
    return 0;
}

int qt_key_from_vk(quint16 code, Qt::KeyboardModifiers* keypad_modifier) {
    if (keypad_modifier)
        *keypad_modifier = Qt::NoModifier;
    // Period and comma share Decimal; the period row stands first, so 110 comes back as
    // Key_Period.
    for (const KeyPair& k : keypad_keys)
        if (k.vk == code) {
            if (keypad_modifier)
                *keypad_modifier = Qt::KeypadModifier;
            return k.qt;
        }
    if (code >= 96 && code <= 105) {
        if (keypad_modifier)
            *keypad_modifier = Qt::KeypadModifier;
        return Qt::Key_0 + (code - 96);
    }
    // The first row with the code wins: Tab and Return come back as Key_Tab and Key_Return, not as
    // Key_Backtab and Key_Enter. Keep that order in the table.
    for (const KeyPair& k : named_keys)
        if (k.vk == code)
            return k.qt;
    if (code >= vk::F1 && code <= vk::F1 + 23)
        return Qt::Key_F1 + (code - vk::F1);
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z'))
        return code;
    return 0;
}

Qt::KeyboardModifiers shift_state(Qt::KeyboardModifiers modifiers) {
    // Dropping the keypad flag lets a handler compare for exactly Ctrl even when the key is on the
    // keypad.
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

Tvc_key::Tvc_key(QObject* owner) : QObject(owner) { setObjectName(QStringLiteral("vc_key")); }

TCheckKeyEvent Tvc_key::GetKeyEvent(int index) const {
    if (index < 0 || index >= static_cast<int>(FKeys.size()))
        return {};
    return FKeys[static_cast<std::size_t>(index)];
}

void Tvc_key::SetKeyEvent(int index, TCheckKeyEvent handler) {
    if (index < 0 || index >= static_cast<int>(FKeys.size()))
        return;
    FKeys[static_cast<std::size_t>(index)] = std::move(handler);
}

void Tvc_key::KeyDownCheck(QObject* sender, quint16& key, Qt::KeyboardModifiers shift) {
    // Recorded before the call, because the handler may set key to 0.
    LastKeyPressed.Key = key;
    LastKeyPressed.Shift = shift;
    if (key >= FKeys.size())
        return;
    // A copy: the handler may rebind its own key.
    if (TCheckKeyEvent handler = FKeys[key])
        handler(sender, key, shift);
}

}  // namespace zeter
