#pragma once
// Tvc_key: the key component of a form. A table of handlers indexed by virtual-key
// code; the form passes every key-down to KeyDownCheck, which calls the handler of that
// key. A handler that sets the key to 0 tells the form the key is handled.
//
//   vc_key->bind(vk::F9, this, &Tform_primer::vc_keyF9);
//   void Tform_primer::vc_keyF9(QObject*, quint16& key, Qt::KeyboardModifiers) { ...; key = 0; }

#include <QObject>
#include <QtGlobal>

#include <array>
#include <functional>

namespace zeter {

// Virtual-key codes of the keys the forms bind.
namespace vk {
constexpr int Back = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Menu = 18, Escape = 27, Space = 32;
constexpr int PgUp = 33, PgDn = 34, End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40;
constexpr int Insert = 45, Delete = 46;
constexpr int F1 = 112, F2 = 113, F3 = 114, F4 = 115, F5 = 116, F6 = 117, F7 = 118, F8 = 119, F9 = 120,
              F10 = 121, F11 = 122, F12 = 123;
constexpr int Multiply = 106, GreyPlus = 107, GreyMinus = 109, Decimal = 110, Divide = 111;
}  // namespace vk

// The virtual-key code of a Qt key (keypad keys by the keypad modifier); 0 for keys
// without one.
quint16 vk_from_qt_key(int qt_key, Qt::KeyboardModifiers modifiers);
// The Qt key of a virtual-key code (keypad codes give the plain key); 0 when none.
int qt_key_from_vk(quint16 vk, Qt::KeyboardModifiers* keypad_modifier = nullptr);
// Shift, Ctrl, Alt and Meta only: the shift state a handler compares.
Qt::KeyboardModifiers shift_state(Qt::KeyboardModifiers modifiers);

using TCheckKeyEvent = std::function<void(QObject* sender, quint16& key, Qt::KeyboardModifiers shift)>;

struct TKeyPressed {
    quint16 Key = 0;
    Qt::KeyboardModifiers Shift;
};

class Tvc_key : public QObject {
    Q_OBJECT

public:
    explicit Tvc_key(QObject* owner = nullptr);

    TCheckKeyEvent GetKeyEvent(int index) const;   // empty above 255
    void SetKeyEvent(int index, TCheckKeyEvent handler);  // 256 and more are ignored

    // A member function as the handler of a key: bind(vk::F9, this, &Form::vc_keyF9).
    template <class T>
    void bind(int index, T* object, void (T::*handler)(QObject*, quint16&, Qt::KeyboardModifiers)) {
        SetKeyEvent(index, [object, handler](QObject* sender, quint16& key, Qt::KeyboardModifiers shift) {
            (object->*handler)(sender, key, shift);
        });
    }

    // Records the key in LastKeyPressed and calls its handler, if any, with the
    // arguments unchanged.
    void KeyDownCheck(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);

    TKeyPressed LastKeyPressed;

private:
    std::array<TCheckKeyEvent, 256> FKeys;
};

}  // namespace zeter
