#pragma once
// TOmniXML: one XML document with its last processing instruction and its document
// element, as a small value. The DHL reader keeps the document it parses in one; the
// postal-code list builds a new document with CreateNew.

#include "einvoice/xml/xml_document.h"

#include <QString>

namespace zeter::einvoice {

struct TOmniXML {
    XmlDocumentPtr Document;
    pugi::xml_node LastPI;  // the declaration or style-sheet instruction CreateNew made last
    pugi::xml_node Root;

    // With the load flag, loads the file named by root_name (size-capped, DOCTYPE refused)
    // and ignores the other arguments; false when it cannot be read, with Root null.
    // Otherwise builds, each when given: the declaration (version and encoding, only
    // when a version is given), the comment, the style-sheet instruction, the root.
    bool CreateNew(const QString& root_name, const QString& version, const QString& encoding,
                   const QString& comment, bool load, const QString& stylesheet);
    void Clear();

    // The document as text, as it would be saved.
    QString XML() const;
};

}  // namespace zeter::einvoice
