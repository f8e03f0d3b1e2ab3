/*
 * Holds one XML document and fills it either from a file or by appending nodes in the order they
 * will be saved. Both ways start from Clear, so nothing of an earlier document stays. LastPI and
 * Root are pugixml handles into the tree that Document owns, so they are of use only while that
 * tree lives.
 */
#include "einvoice/xml/omni_xml.h"

#include "einvoice/xml/xml_error.h"

#include <QFile>

#include <sstream>

namespace zeter::einvoice {

bool TOmniXML::CreateNew(const QString& root_name, const QString& version, const QString& encoding,
                         const QString& comment, bool load, const QString& stylesheet) {
    Clear();
    if (load) {
        QFile file(root_name);
        try {
            if (!file.open(QIODevice::ReadOnly)) throw XmlError(XmlErrorKind::Read, file.errorString());
            Document = parse_xml_bytes(read_xml_input(&file));
        } catch (const XmlError&) {
            // After a failed load Document is an empty tree and not a null pointer, while LastPI
            // and Root keep the null that Clear gave them.
            Document = std::make_shared<XmlDocument>();
            return false;
        }
        Root = Document->document_element();
        return bool(Root);
    }

    Document = std::make_shared<XmlDocument>();
    pugi::xml_document& dom = Document->dom;
    if (!version.isEmpty()) {
        pugi::xml_node declaration = dom.append_child(pugi::node_declaration);
        declaration.append_attribute("version").set_value(version.toUtf8().constData());
        declaration.append_attribute("encoding").set_value(encoding.toUtf8().constData());
        LastPI = declaration;
    }
    if (!comment.isEmpty()) dom.append_child(pugi::node_comment).set_value(comment.toUtf8().constData());
    if (!stylesheet.isEmpty()) {
        pugi::xml_node pi = dom.append_child(pugi::node_pi);
        pi.set_name("xml-stylesheet");
        pi.set_value(QStringLiteral("type=\"text/xsl\" href=\"%1\"").arg(stylesheet).toUtf8().constData());
        LastPI = pi;
    }
    // Appended last, since the declaration, the comment and the style-sheet instruction belong
    // before the root in the saved text.
    if (!root_name.isEmpty()) Root = dom.append_child(root_name.toUtf8().constData());
    return true;
}

void TOmniXML::Clear() {
    Document.reset();
    LastPI = pugi::xml_node();
    Root = pugi::xml_node();
}

QString TOmniXML::XML() const {
    if (!Document) return {};
    std::ostringstream out;
    // The flag only stops pugixml from adding a declaration of its own; one that is a node of the
    // tree is still written.
    Document->dom.save(out, "  ", pugi::format_default | pugi::format_no_declaration, pugi::encoding_utf8);
    return QString::fromStdString(out.str());
}

}  // namespace zeter::einvoice
