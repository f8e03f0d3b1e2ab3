/*
 * Ties a variable to a setter that converts a QVariant to the variable's own type. The typed
 * overloads differ in the conversion alone and build the binding through with_setter. Their
 * lambdas hold a reference to the variable, so copies of a binding all write to the same place.
 */
#include "paramdialog/model/variable_binding.h"

namespace zeter {

VariableBinding VariableBinding::of(bool& variable) {
    return with_setter(&variable, [&variable](const QVariant& v) { variable = v.toBool(); });
}

VariableBinding VariableBinding::of(int& variable) {
    return with_setter(&variable, [&variable](const QVariant& v) { variable = v.toInt(); });
}

VariableBinding VariableBinding::of(double& variable) {
    return with_setter(&variable, [&variable](const QVariant& v) { variable = v.toDouble(); });
}

VariableBinding VariableBinding::of(CurrencyValue& variable) {
    return with_setter(&variable, [&variable](const QVariant& v) { variable = v.toLongLong(); });
}

VariableBinding VariableBinding::of(QString& variable) {
    return with_setter(&variable, [&variable](const QVariant& v) { variable = v.toString(); });
}

VariableBinding VariableBinding::of(QStringList& variable) {
    return with_setter(&variable, [&variable](const QVariant& v) { variable = v.toStringList(); });
}

VariableBinding VariableBinding::with_setter(const void* address, std::function<void(const QVariant&)> setter) {
    VariableBinding binding;
    binding.address_ = address;
    binding.set_ = std::move(setter);
    return binding;
}

void VariableBinding::write(const QVariant& value) const {
    // A default-made binding has an empty function, and calling one would throw
    // std::bad_function_call.
    if (set_) set_(value);
}

}  // namespace zeter
