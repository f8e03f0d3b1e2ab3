#pragma once
// The tie between a dialog row and one of the caller's variables. The dialog keeps the
// variable's address, never a copy: the caller keeps the variable alive and in place
// until it frees the dialog. The address also finds the row again for an error report.

#include "forms/interfaces/param_dialog.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace zeter {

// CurrencyValue (fixed point, four decimals) comes with the dialog's interface.

class VariableBinding {
public:
    VariableBinding() = default;

    static VariableBinding of(bool& variable);
    static VariableBinding of(int& variable);
    static VariableBinding of(double& variable);  // real numbers and dates (DateValue)
    static VariableBinding of(CurrencyValue& variable);
    static VariableBinding of(QString& variable);
    static VariableBinding of(QStringList& variable);
    // A variable the dialog writes through the caller's own setter; `address` identifies
    // it for javi_napako.
    static VariableBinding with_setter(const void* address, std::function<void(const QVariant&)> setter);

    bool bound() const { return address_ != nullptr; }
    const void* address() const { return address_; }
    // Writes the value converted to the variable's type; nothing when unbound.
    void write(const QVariant& value) const;

private:
    const void* address_ = nullptr;
    std::function<void(const QVariant&)> set_;
};

}  // namespace zeter
