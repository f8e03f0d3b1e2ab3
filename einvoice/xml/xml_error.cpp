/*
 * Builds the error with its kind and message, the base class getting a UTF-8 copy for what(), and
 * throws the list index error.
 */
#include "einvoice/xml/xml_error.h"

namespace zeter::einvoice {

XmlError::XmlError(XmlErrorKind kind, const QString& message)
    : std::runtime_error(message.toStdString()), kind_(kind), message_(message) {}

void throw_list_index(int index) {
    throw XmlError(XmlErrorKind::ListIndex, QStringLiteral("List index out of bounds (%1)").arg(index));
}

}  // namespace zeter::einvoice
