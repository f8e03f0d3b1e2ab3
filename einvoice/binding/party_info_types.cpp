// The types of the PartyInfo binding, one row per member in schema order. A derived
// schema type lists the members of its base first, as its views offer them.

#include "einvoice/binding/party_info_binding.h"

#include "einvoice/xml/xml_names.h"

#include <string>

namespace zeter::einvoice {

namespace {

// Joins the members of a base type and those a derived type adds, base first. The left list is
// taken by value, so the shared lists below stay unchanged when they are extended. The right side
// has to be written as a full std::vector<MemberDef>{...}, because C++ allows no bare braced list
// as an operand of +.
std::vector<MemberDef> operator+(std::vector<MemberDef> a, const std::vector<MemberDef>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Builds the whole type table by value. Members point to their types by name, so the spelling in a
// child or list entry must equal the first field of some row; the compiler can't check this. When
// a type is renamed, change its row and each entry that refers to it.
std::vector<TypeDef> party_info_types() {
    // The eight members that document types begin with. They are used as they stand for
    // TXMLDocumentType_ and reach the party row through ecom_document, so an edit here changes all
    // three types.
    const std::vector<MemberDef> document = {
        text("creationDateTime"),   text("documentStatusCode"), text("documentActionCode"),
        text("documentStructureVersion"), text("lastUpdateDateTime"), unsigned_integer("revisionNumber"),
        child("extension", "TXMLExtensionType_"), child("documentEffectiveDate", "TXMLDateOptionalTimeType_")};
    // Eight base members plus avpList make nine. TXMLPartyInfoType then adds two of its own, which
    // gives a party eleven members, with creationDateTime first and partyInfo last.
    const std::vector<MemberDef> ecom_document =
        document + std::vector<MemberDef>{child("avpList", "TXMLEcom_AttributeValuePairListType_ecom_common")};
    // Serves alone as the type of contentOwner and as the start of partyInfo, where gln and
    // additionalPartyIdentification come before address.
    const std::vector<MemberDef> party_identification = {
        text("gln"), list("additionalPartyIdentification", "TXMLAdditionalPartyIdentificationType_")};
    // Shared by the 70 and 80 description types. Both are attributes, so the description's own
    // wording is the text of the element and has no member here.
    const std::vector<MemberDef> two_codes = {attribute("languageCode"), attribute("codeListVersion")};

    // Each row gives a type name, an element name and the members. The element name is not the
    // name at every use: TXMLPartner says Sender but also serves Receiver, and
    // TXMLDescription80Type_ says legalStructure but also serves dutyFeeTaxDescription. The name a
    // member entry carries is the one that belongs to that use. Rows for base types that no member
    // refers to have an empty element name.
    std::vector<TypeDef> types = {
        // Root and header.
        {"TXMLPartyInfoMessageType", "party_info:partyInfoMessage",
         {child("sbdh:StandardBusinessDocumentHeader", "TXMLStandardBusinessDocumentHeader_sh"),
          list("party", "TXMLPartyInfoType")}},
        {"TXMLStandardBusinessDocumentHeader_sh", "StandardBusinessDocumentHeader",
         {text("HeaderVersion"), list("Sender", "TXMLPartner"), list("Receiver", "TXMLPartner"),
          child("DocumentIdentification", "TXMLDocumentIdentification"), child("Manifest", "TXMLManifest"),
          child("BusinessScope", "TXMLBusinessScope")}},
        {"TXMLPartner", "Sender",
         {child("Identifier", "TXMLPartnerIdentification"), list("ContactInformation", "TXMLContactInformation")}},
        {"TXMLPartnerIdentification", "Identifier", {attribute("Authority")}},
        {"TXMLContactInformation", "ContactInformation",
         {text("Contact"), text("EmailAddress"), text("FaxNumber"), text("TelephoneNumber"),
          text("ContactTypeIdentifier")}},
        {"TXMLDocumentIdentification", "DocumentIdentification",
         {text("Standard"), text("TypeVersion"), text("InstanceIdentifier"), text("Type"), boolean("MultipleType"),
          text("CreationDateAndTime")}},
        {"TXMLManifest", "Manifest", {integer("NumberOfItems"), list("ManifestItem", "TXMLManifestItem")}},
        {"TXMLManifestItem", "ManifestItem",
         {text("MimeTypeQualifierCode"), text("UniformResourceIdentifier"), text("Description"),
          text("LanguageCode")}},
        collection_type("TXMLBusinessScope", "BusinessScope", "Scope", "TXMLScope"),
        {"TXMLScope", "Scope",
         {text("Type"), text("InstanceIdentifier"), text("Identifier"),
          strings("ScopeInformation", "TXMLAnyTypeList", ItemRead::Value)}},

        // The party.
        {"TXMLDocumentType_", "", document},
        {"TXMLDateOptionalTimeType_", "documentEffectiveDate", {text("date"), text("time")}},
        {"TXMLEcomDocumentType_ecom_common", "", ecom_document},
        collection_type("TXMLEcom_AttributeValuePairListType_ecom_common", "avpList",
                        "eComStringAttributeValuePairList", "TXMLEcomStringAttributeValuePairListType_ecom_common"),
        {"TXMLEcomStringAttributeValuePairListType_ecom_common", "eComStringAttributeValuePairList",
         {attribute("attributeName"), attribute("qualifierCodeName"), attribute("qualifierCodeList"),
          attribute("qualifierCodeListVersion")}},
        {"TXMLPartyInfoType", "party",
         ecom_document + std::vector<MemberDef>{
                             child("partyInfoIdentification", "TXMLEcom_EntityIdentificationType_ecom_common"),
                             child("partyInfo", "TXMLTransactionalPartyType_ecom_common")}},
        {"TXMLEcom_EntityIdentificationType_ecom_common", "partyInfoIdentification",
         {text("entityIdentification"), child("contentOwner", "TXMLEcom_PartyIdentificationType_ecom_common")}},
        {"TXMLEcom_PartyIdentificationType_ecom_common", "contentOwner", party_identification},
        {"TXMLAdditionalPartyIdentificationType_", "additionalPartyIdentification",
         {attribute("additionalPartyIdentificationTypeCode"), attribute("codeListVersion")}},
        {"TXMLTransactionalPartyType_ecom_common", "partyInfo",
         party_identification +
             std::vector<MemberDef>{
                 child("address", "TXMLAddressType_"), list("contact", "TXMLContactType_"),
                 list("dutyFeeTaxRegistration", "TXMLDutyFeeTaxRegistrationType_ecom_common"),
                 child("organisationDetails", "TXMLOrganisationType_ecom_common"),
                 list("financialInstitutionInformation", "TXMLFinancialInstitutionInformationType_ecom_common"),
                 child("avpList", "TXMLEcom_AttributeValuePairListType_ecom_common")}},
        {"TXMLAddressType_", "address",
         {text("city"), text("cityCode"), child("countryCode", "TXMLCountryCodeType_"), text("countyCode"),
          text("crossStreet"), child("currencyOfPartyCode", "TXMLCurrencyCodeType_"),
          child("languageOfThePartyCode", "TXMLLanguageCodeType_"), text("name"), text("pOBoxNumber"),
          text("postalCode"), text("provinceCode"), text("state"), text("streetAddressOne"),
          text("streetAddressTwo"), text("streetAddressThree"),
          child("geographicalCoordinates", "TXMLGeographicalCoordinatesType_")}},
        {"TXMLGeographicalCoordinatesType_", "geographicalCoordinates", {text("latitude"), text("longitude")}},
        {"TXMLContactType_", "contact",
         {child("contactTypeCode", "TXMLContactTypeCodeType_"), text("personName"), text("departmentName"),
          text("jobTitle"), list("responsibility", "TXMLDescription70Type_"),
          list("communicationChannel", "TXMLCommunicationChannelType_"),
          list("afterHoursCommunicationChannel", "TXMLCommunicationChannelType_")}},
        {"TXMLDescription70Type_", "description", two_codes},
        {"TXMLCommunicationChannelType_", "communicationChannel",
         {child("communicationChannelCode", "TXMLCommunicationChannelCodeType_"), text("communicationValue"),
          text("communicationChannelName")}},
        {"TXMLDutyFeeTaxRegistrationType_ecom_common", "dutyFeeTaxRegistration",
         {child("dutyFeeTaxRegistrationID", "TXMLIdentifierType_"),
          child("dutyFeeTaxTypeCode", "TXMLDutyFeeTaxTypeCodeType_ecom_common"), text("dutyFeeTaxAgencyName"),
          child("dutyFeeTaxDescription", "TXMLDescription80Type_"),
          child("dutyFeeTaxRegistrationType", "TXMLDutyFeeTaxRegistrationTypeCodeType_ecom_common")}},
        {"TXMLIdentifierType_", "dutyFeeTaxRegistrationID",
         {attribute("identificationSchemeAgencyCode"), attribute("identificationSchemeAgencyCodeCodeListVersion"),
          attribute("identificationSchemeAgencyName"), attribute("identificationSchemeName")}},
        {"TXMLDescription80Type_", "legalStructure", two_codes},
        {"TXMLOrganisationType_ecom_common", "organisationDetails",
         {text("organisationName"), child("issuedCapital", "TXMLAmountType_"),
          child("legalStructure", "TXMLDescription80Type_"), child("officialAddress", "TXMLAddressType_"),
          list("legalRegistration", "TXMLLegalRegistrationType_ecom_common")}},
        {"TXMLAmountType_", "issuedCapital", {attribute("currencyCode"), attribute("codeListVersion")}},
        {"TXMLLegalRegistrationType_ecom_common", "legalRegistration",
         {text("legalRegistrationNumber"), child("legalRegistrationType", "TXMLLegalRegistrationCodeType_ecom_common"),
          text("legalRegistrationAdditionalInformation")}},
        {"TXMLFinancialInstitutionInformationType_ecom_common", "financialInstitutionInformation",
         {text("financialInstitutionName"), text("financialInstitutionBranchName"),
          child("financialAccount", "TXMLFinancialAccountType_"),
          child("financialRoutingNumber", "TXMLFinancialRoutingNumberType_"),
          child("additionalFinancialInformation", "TXMLMultiDescription70Type_"), child("address", "TXMLAddressType_")}},
        {"TXMLFinancialAccountType_", "financialAccount",
         {text("financialAccountNumber"),
          child("financialAccountNumberTypeCode", "TXMLFinancialAccountNumberTypeCodeType_"),
          text("financialAccountName")}},
        {"TXMLFinancialRoutingNumberType_", "financialRoutingNumber",
         {text("financialRoutingNumber"),
          child("financialRoutingNumberTypeCode", "TXMLFinancialRoutingNumberTypeCodeType_")}},
        collection_type("TXMLMultiDescription70Type_", "additionalFinancialInformation", "description",
                        "TXMLDescription70Type_"),
    };
    // Types whose element holds its own value as text, with no members.
    for (const char* name :
         {"TXMLExtensionType_", "TXMLCountryCodeType_", "TXMLCurrencyCodeType_", "TXMLLanguageCodeType_",
          "TXMLContactTypeCodeType_", "TXMLCommunicationChannelCodeType_", "TXMLDutyFeeTaxTypeCodeType_ecom_common",
          "TXMLDutyFeeTaxRegistrationTypeCodeType_ecom_common", "TXMLLegalRegistrationCodeType_ecom_common",
          "TXMLFinancialAccountNumberTypeCodeType_", "TXMLFinancialRoutingNumberTypeCodeType_"})
        types.push_back({name, "", {}});
    // The loop above has added eleven rows with an empty element name and no members. They are
    // needed because child entries such as countryCode or contactTypeCode refer to these types by
    // name, and each such name must have a row.
    return types;
}

// Called once, as the initialiser of the static in party_info_schema. The schema is a
// function-local static, so the returned pointer stays valid until the program ends and nobody has
// to free it.
Schema* make_schema() {
    // The root's element name and type name repeat those of the first row in party_info_types;
    // change them in both places together.
    static Schema schema("GS1 PartyInfo 3.3", "party_info:partyInfoMessage", {}, "TXMLPartyInfoMessageType",
                         party_info_types());
    // Set after construction but before the pointer leaves this function. Callers get the schema
    // as const, so this is the last point at which it can be changed.
    schema.root_in_no_namespace = true;
    return &schema;
}

// Declares the prefix on the element unless that same declaration is there already.
void declare(pugi::xml_node element, const char* prefix, std::string_view uri) {
    // For the prefix sbdh this gives xmlns:sbdh, the attribute by which XML binds a prefix.
    const std::string name = std::string("xmlns:") + prefix;
    pugi::xml_attribute a = element.attribute(name.c_str());
    // An equal declaration is left as it is, so a second call with the same arguments changes
    // nothing.
    if (a && std::string_view(a.value()) == uri) return;
    // Appends only when the attribute is missing. If the prefix is bound to another URI, the
    // existing attribute is kept and its value replaced, since an element may not carry the same
    // attribute twice.
    if (!a) a = element.append_attribute(name.c_str());
    // Goes through std::string because set_value wants a terminated string, which a string_view
    // does not promise.
    a.set_value(std::string(uri).c_str());
}

}  // namespace

const Schema& party_info_schema() {
    // C++ runs this initialiser once even when several threads make the first call together, so
    // none of them sees the schema before its flag is set.
    static const Schema* schema = make_schema();
    return *schema;
}

XmlView new_party_info_message() {
    auto doc = std::make_shared<XmlDocument>();
    // Appended before the root exists, because an XML declaration must come first in the document
    // and append_child puts nodes at the end.
    pugi::xml_node decl = doc->dom.append_child(pugi::node_declaration);
    decl.append_attribute("version").set_value("1.0");
    // The document has no element yet, so binding makes the root; the view's node is that new
    // element, and the declarations below go on it.
    const XmlView root = bind_root(doc, party_info_schema());
    // Both prefixes occur in names of the type table, in party_info:partyInfoMessage and
    // sbdh:StandardBusinessDocumentHeader. Declared on the root, they hold for everything a writer
    // adds below it.
    declare(root.node(), "party_info", k_party_info_namespace);
    declare(root.node(), "sbdh", k_sbdh_namespace);
    return root;
}

}  // namespace zeter::einvoice
