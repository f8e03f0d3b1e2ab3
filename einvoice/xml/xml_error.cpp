#include "einvoice/xml/xml_error.h"

namespace zeter::einvoice {

XmlError::XmlError(XmlErrorKind kind, const QString& message)
    : std::runtime_error(message.toStdString()), kind_(kind), message_(message) {}

}  // namespace zeter::einvoice
