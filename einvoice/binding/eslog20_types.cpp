// The types of the e-SLOG 2.0 binding, one row per member in schema order. A member is
// written in a short form: "D_1004" a text, "C_C106" or "S_BGM" or "G_SG24" a single
// child of the type TXML plus its name, "*S_DTM" a repeated child (collection TXML plus
// name plus List). The signature types, which have attributes, an integer and lists of
// simple items, are written with the member helpers of binding_schema.h.

#include "einvoice/binding/eslog20_binding.h"

#include "einvoice/binding/eslog_loader.h"

#include <deque>
#include <initializer_list>
#include <string>

namespace zeter::einvoice {

namespace {

// Names made here live as long as the schema, which lives as long as the program.
std::string_view keep(std::string s) {
    // A deque is needed because adding at its end never moves the strings already in it. In a
    // vector, growth would move them, and a short name such as "TXMLS_DTM", which common libraries
    // store inside the string object itself, would leave its earlier views dangling. The deque is
    // first used while the schema's table is being built, so it is complete before the schema is
    // and is destroyed after it. It has no lock of its own; here it is only reached while the
    // schema's static is being initialised.
    static std::deque<std::string> names;
    // The result views the stored string and not the parameter, which is gone after the return.
    // Equal names are not merged: each call adds an entry, so S_DTM, used by many groups, is
    // stored once per use. Lookups compare characters, so this does no harm.
    return names.emplace_back(std::move(s));
}

// Turns one short-form row into a member. The row must not be empty, because front() has no
// meaning on an empty view, and it must be backed by a literal or other lasting text, because the
// member's name stays a view into it. Only the derived type name is new text and goes through
// keep(). There is no form for attributes, integers or lists of strings; those need the helpers.
MemberDef member_of(std::string_view row) {
    const bool repeated = row.front() == '*';
    // The star is only notation and must not reach the element name: "*S_DTM" gives the name
    // "S_DTM", while "S_BGM" is used unchanged.
    const std::string_view name = repeated ? row.substr(1) : row;
    // Returns before a type name is made, since a simple member that names a type is reported by
    // problems(). The star has no effect on a D_ name, so a repeated simple element has to be
    // written with strings(). The prefix test covers suffixed names as well: "D_3124_2" is a text
    // member of its own beside "D_3124".
    if (name.substr(0, 2) == "D_") return text(name);
    // The type name comes from the full name, suffix included, so "C_C212_2" refers to
    // "TXMLC_C212_2" and not to "TXMLC_C212". That is why each numbered repetition of a composite
    // has its own node() row below, even where its members are the same.
    const std::string_view type = keep("TXML" + std::string(name));
    // The list class is left empty, so list_class_name() derives it from the type: "*S_DTM" has
    // the type "TXMLS_DTM" and the list class "TXMLS_DTMList".
    return repeated ? list(name, type) : child(name, type);
}

// Builds the type for one element from short-form rows. It puts the same "TXML" in front of the
// element name as member_of() does, and the two must stay in step: the row "S_MOA" in a group and
// node("S_MOA", ...) meet only because both arrive at "TXMLS_MOA". The types made here are never
// collection types, since item stays empty.
TypeDef node(std::string_view element, std::initializer_list<std::string_view> members) {
    TypeDef t{keep("TXML" + std::string(element)), element, {}};
    // The members keep the order in which the rows are written, and that order has to be the order
    // of the XML schema, so a new row belongs at its schema position and not simply at the end.
    for (std::string_view row : members) t.members.push_back(member_of(row));
    return t;
}

// Builds the table from two kinds of rows. The message types mostly come from node(); TXMLM_INVOIC
// is spelled out because its Id attribute has no short form, though its other members still go
// through member_of(). The signature types are written by hand because their type names do not
// follow from the element: "Signature" is bound by "TXMLSignatureType_ds". Running this again
// would give an equal table but would add all the derived names to keep() a second time.
std::vector<TypeDef> eslog20_types() {
    // Passed by the lists of strings in KeyInfo and X509Data. The simple items of the collection
    // types TXMLTransformType_ds and TXMLSPKIDataType_ds do not pass it and so are read as
    // ItemRead::Text.
    constexpr ItemRead V = ItemRead::Value;
    // Whether a member repeats is decided by the row that refers to it, not by its type: G_SG6
    // holds one S_MOA and G_SG34 a list of them, both of type TXMLS_MOA. A change to a shared
    // node() therefore reaches each group that uses it, while adding or removing a star affects
    // one group. Collection types can nest: Transforms holds Transform items, each of which is in
    // turn a list of XPath strings with an Algorithm attribute. Returning the braced list copies
    // the TypeDefs, but their views still point at the same literals and kept names.
    return {
        // Root and message.
        {"TXMLInvoice", "Invoice", {child("M_INVOIC", "TXMLM_INVOIC"), child("Signature", "TXMLSignatureType_ds")}},
        {"TXMLM_INVOIC", "M_INVOIC",
         {attribute("Id"),     member_of("S_UNH"),   member_of("S_BGM"),   member_of("*S_DTM"),
          member_of("S_PAI"),  member_of("*S_ALI"),  member_of("*S_FTX"),  member_of("*G_SG1"),
          member_of("*G_SG2"), member_of("*G_SG6"),  member_of("*G_SG7"),  member_of("*G_SG8"),
          member_of("*G_SG9"), member_of("*G_SG12"), member_of("*G_SG14"), member_of("*G_SG16"),
          member_of("G_SG24"), member_of("*G_SG26"), member_of("S_UNS"),   member_of("*S_CNT"),
          member_of("*G_SG50"), member_of("*G_SG52"), member_of("*G_SG53"), member_of("S_UNT")}},

        // Segments of the header and its groups.
        node("S_UNH", {"D_0062", "C_S009", "D_0068", "C_S010", "C_S016", "C_S017", "C_S018"}),
        node("S_BGM", {"C_C002", "C_C106", "D_1225", "D_4343"}),
        node("S_DTM", {"C_C507"}),
        node("S_PAI", {"C_C534"}),
        node("S_ALI", {"D_3239", "D_9213", "D_4183", "D_4183_2", "D_4183_3", "D_4183_4", "D_4183_5"}),
        node("S_FTX", {"D_4451", "D_4453", "C_C107", "C_C108", "D_3453", "D_4447"}),
        node("S_RFF", {"C_C506"}),
        node("S_NAD", {"D_3035", "C_C082", "C_C058", "C_C080", "C_C059", "D_3164", "C_C819", "D_3251", "D_3207"}),
        node("S_FII", {"D_3035", "C_C078", "C_C088", "D_3207"}),
        node("S_CTA", {"D_3139", "C_C056"}),
        node("S_COM", {"C_C076"}),
        node("S_TAX", {"D_5283", "C_C241", "C_C533", "D_5286", "C_C243", "D_5305", "D_3446", "D_1227"}),
        node("S_MOA", {"C_C516"}),
        node("S_CUX", {"C_C504", "C_C504_2", "D_5402", "D_6341"}),
        node("S_PAT", {"D_4279", "C_C110", "C_C112"}),
        node("S_PCD", {"C_C501", "D_4405"}),
        node("S_TDT", {"D_8051", "D_8028", "C_C220", "C_C228", "C_C040", "D_8101", "C_C401", "C_C222", "D_8281"}),
        node("S_LOC", {"D_3227", "C_C517", "C_C519", "C_C553", "D_5479"}),
        node("S_TOD", {"D_4055", "D_4215", "C_C100"}),
        node("S_PAC", {"D_7224", "C_C531", "C_C202", "C_C402", "C_C532"}),
        node("S_ALC", {"D_5463", "C_C552", "D_4471", "D_1227", "C_C214"}),
        node("S_QTY", {"C_C186"}),
        node("S_RTE", {"C_C128", "D_4405"}),
        node("S_AJT", {"D_4465", "D_1082"}),

        // Composites of those segments.
        node("C_S009", {"D_0065", "D_0052", "D_0054", "D_0051", "D_0057", "D_0110", "D_0113"}),
        node("C_S010", {"D_0070", "D_0073"}),
        node("C_S016", {"D_0115", "D_0116", "D_0118", "D_0051"}),
        node("C_S017", {"D_0121", "D_0122", "D_0124", "D_0051"}),
        node("C_S018", {"D_0127", "D_0128", "D_0130", "D_0051"}),
        node("C_C002", {"D_1001", "D_1000"}),
        node("C_C106", {"D_1004", "D_1056", "D_1060"}),
        node("C_C507", {"D_2005", "D_2380"}),
        node("C_C534", {"D_4439", "D_4431", "D_4461", "D_4435"}),
        node("C_C107", {"D_4441"}),
        node("C_C108", {"D_4440", "D_4440_2", "D_4440_3", "D_4440_4", "D_4440_5"}),
        node("C_C506", {"D_1153", "D_1154", "D_1156", "D_4000", "D_1060"}),
        node("C_C082", {"D_3039", "D_1131"}),
        node("C_C058", {"D_3124", "D_3124_2", "D_3124_3", "D_3124_4", "D_3124_5"}),
        node("C_C080", {"D_3036", "D_3036_2", "D_3036_3", "D_3036_4", "D_3036_5", "D_3045"}),
        node("C_C059", {"D_3042", "D_3042_2", "D_3042_3", "D_3042_4"}),
        node("C_C819", {"D_3229", "D_3228"}),
        node("C_C078", {"D_3194", "D_3192", "D_3192_2", "D_6345"}),
        node("C_C088", {"D_3433", "D_3434", "D_3432", "D_3436"}),
        node("C_C056", {"D_3413", "D_3412"}),
        node("C_C076", {"D_3148", "D_3155"}),
        node("C_C241", {"D_5153", "D_5152"}),
        node("C_C533", {"D_5289"}),
        node("C_C243", {"D_5279", "D_5278", "D_5273"}),
        node("C_C516", {"D_5025", "D_5004", "D_6345", "D_6343", "D_4405"}),
        node("C_C504", {"D_6347", "D_6345", "D_6343", "D_6348"}),
        node("C_C504_2", {"D_6347", "D_6345", "D_6343", "D_6348"}),
        node("C_C110", {"D_4277", "D_4276", "D_4276_2"}),
        node("C_C112", {"D_2475", "D_2009", "D_2151", "D_2152"}),
        node("C_C501", {"D_5245", "D_5482", "D_5249"}),
        node("C_C220", {"D_8067", "D_8066"}),
        node("C_C228", {"D_8179", "D_8178"}),
        node("C_C040", {"D_3127", "D_3128"}),
        node("C_C401", {"D_8457", "D_8459", "D_7130"}),
        node("C_C222", {"D_8213", "D_8212", "D_8453"}),
        node("C_C517", {"D_3225", "D_3224"}),
        node("C_C519", {"D_3223", "D_3222"}),
        node("C_C553", {"D_3233", "D_3232"}),
        node("C_C100", {"D_4053", "D_4052", "D_4052_2"}),
        node("C_C531", {"D_7075", "D_7233", "D_7073"}),
        node("C_C202", {"D_7065", "D_7064"}),
        node("C_C402", {"D_7077", "D_7064", "D_7143", "D_7064_2", "D_7143_2"}),
        node("C_C532", {"D_8395", "D_8393"}),
        node("C_C552", {"D_1230", "D_5189"}),
        node("C_C214", {"D_7161", "D_7160", "D_7160_2"}),
        node("C_C186", {"D_6063", "D_6060", "D_6411"}),
        node("C_C128", {"D_5419", "D_5420", "D_5284", "D_6411"}),

        // Segment groups SG1 to SG24.
        node("G_SG1", {"S_RFF", "*S_DTM"}),
        node("G_SG2", {"S_NAD", "*S_FII", "*G_SG3", "*G_SG5"}),
        node("G_SG3", {"S_RFF"}),
        node("G_SG5", {"S_CTA", "*S_COM"}),
        node("G_SG6", {"S_TAX", "S_MOA"}),
        node("G_SG7", {"S_CUX", "*S_DTM"}),
        node("G_SG8", {"S_PAT", "*S_DTM", "S_PCD", "S_MOA", "S_PAI", "S_FII"}),
        node("G_SG9", {"S_TDT", "*G_SG10", "*G_SG11"}),
        node("G_SG10", {"S_LOC", "*S_DTM"}),
        node("G_SG11", {"S_RFF"}),
        node("G_SG12", {"S_TOD", "*S_LOC"}),
        node("G_SG14", {"S_PAC"}),
        node("G_SG16", {"S_ALC", "G_SG18", "G_SG19", "*G_SG20", "G_SG21", "*G_SG22"}),
        node("G_SG18", {"S_QTY"}),
        node("G_SG19", {"S_PCD"}),
        node("G_SG20", {"S_MOA"}),
        node("G_SG21", {"S_RTE"}),
        node("G_SG22", {"S_TAX", "S_MOA"}),
        node("G_SG24", {"S_AJT"}),

        // Line items.
        node("G_SG26", {"S_LIN",   "*S_PIA",   "*S_IMD",   "*S_MEA",   "*S_QTY",   "*S_ALI",   "*S_DTM",
                        "*S_GIN",  "S_QVR",    "*S_FTX",   "*G_SG27",  "*G_SG28",  "*G_SG29",  "*G_SG30",
                        "*G_SG31", "*G_SG33",  "*G_SG34",  "*G_SG35",  "*G_SG39",  "*G_SG45",  "*G_SG47"}),
        node("S_LIN", {"D_1082", "D_1229", "C_C212", "C_C829", "D_1222", "D_7083"}),
        node("S_PIA", {"D_4347", "C_C212", "C_C212_2", "C_C212_3", "C_C212_4", "C_C212_5"}),
        node("S_IMD", {"D_7077", "C_C272", "C_C273", "D_7383"}),
        node("S_MEA", {"D_6311", "C_C502", "C_C174", "D_7383"}),
        node("S_GIN", {"D_7405", "C_C208", "C_C208_2", "C_C208_3", "C_C208_4", "C_C208_5"}),
        node("S_QVR", {"C_C279", "D_4221", "C_C960"}),
        node("C_C212", {"D_7140", "D_7143"}),
        node("C_C212_2", {"D_7140", "D_7143"}),
        node("C_C212_3", {"D_7140", "D_7143"}),
        node("C_C212_4", {"D_7140", "D_7143"}),
        node("C_C212_5", {"D_7140", "D_7143"}),
        node("C_C829", {"D_5495", "D_1082"}),
        node("C_C272", {"D_7081"}),
        node("C_C273", {"D_7009", "D_7008", "D_7008_2", "D_3453"}),
        node("C_C502", {"D_6313", "D_6321", "D_6155", "D_6154"}),
        node("C_C174", {"D_6411", "D_6314", "D_6162", "D_6152", "D_6432"}),
        node("C_C208", {"D_7402", "D_7402_2"}),
        node("C_C208_2", {"D_7402", "D_7402_2"}),
        node("C_C208_3", {"D_7402", "D_7402_2"}),
        node("C_C208_4", {"D_7402", "D_7402_2"}),
        node("C_C208_5", {"D_7402", "D_7402_2"}),
        node("C_C279", {"D_6064", "D_6063"}),
        node("C_C960", {"D_4295", "D_4294"}),

        // Groups below the line item.
        node("G_SG27", {"S_MOA"}),
        node("G_SG28", {"S_PAT", "*S_DTM", "*S_PCD", "S_MOA"}),
        node("G_SG29", {"S_PRI", "S_APR"}),
        node("S_PRI", {"C_C509", "D_5213"}),
        node("C_C509", {"D_5125", "D_5118", "D_5375", "D_5387", "D_5284", "D_6411"}),
        node("S_APR", {"D_4043", "C_C138", "C_C960"}),
        node("C_C138", {"D_5394", "D_5393"}),
        node("G_SG30", {"S_RFF", "*S_DTM"}),
        node("G_SG31", {"S_PAC", "*S_MEA", "*G_SG32"}),
        node("G_SG32", {"S_PCI", "*S_GIN"}),
        node("S_PCI", {"D_4233", "C_C210", "D_8275", "C_C827"}),
        node("C_C210", {"D_7102", "D_7102_2", "D_7102_3", "D_7102_4", "D_7102_5", "D_7102_6", "D_7102_7",
                        "D_7102_8", "D_7102_9", "D_7102_10"}),
        node("C_C827", {"D_7511"}),
        node("G_SG33", {"S_LOC", "*S_QTY", "*S_DTM"}),
        node("G_SG34", {"S_TAX", "*S_MOA"}),
        node("G_SG35", {"S_NAD", "*G_SG36"}),
        node("G_SG36", {"S_RFF"}),
        node("G_SG39", {"S_ALC", "*S_ALI", "*S_DTM", "G_SG40", "G_SG41", "*G_SG42", "G_SG43", "*G_SG44"}),
        node("G_SG40", {"S_QTY"}),
        node("G_SG41", {"S_PCD"}),
        node("G_SG42", {"S_MOA"}),
        node("G_SG43", {"S_RTE"}),
        node("G_SG44", {"S_TAX", "*S_MOA"}),
        node("G_SG45", {"S_TDT"}),
        node("G_SG47", {"S_TOD", "*S_LOC"}),

        // Closing section.
        node("S_UNS", {"D_0081"}),
        node("S_CNT", {"C_C270"}),
        node("C_C270", {"D_6069", "D_6066", "D_6411"}),
        node("G_SG50", {"S_MOA", "*G_SG51"}),
        node("G_SG51", {"S_RFF", "*S_DTM"}),
        node("G_SG52", {"S_TAX", "*S_MOA"}),
        node("G_SG53", {"S_ALC", "S_ALI", "*S_MOA"}),
        node("S_UNT", {"D_0074", "D_0062"}),

        // The XML signature.
        {"TXMLSignatureType_ds", "Signature",
         {attribute("Id"), child("SignedInfo", "TXMLSignedInfoType_ds"),
          child("SignatureValue", "TXMLSignatureValueType_ds"), child("KeyInfo", "TXMLKeyInfoType_ds"),
          list("Object", "TXMLObjectType_ds")}},
        {"TXMLSignedInfoType_ds", "SignedInfo",
         {attribute("Id"), child("CanonicalizationMethod", "TXMLCanonicalizationMethodType_ds"),
          child("SignatureMethod", "TXMLSignatureMethodType_ds"), list("Reference", "TXMLReferenceType_ds")}},
        {"TXMLCanonicalizationMethodType_ds", "CanonicalizationMethod", {attribute("Algorithm")}},
        {"TXMLSignatureMethodType_ds", "SignatureMethod", {attribute("Algorithm"), integer("HMACOutputLength")}},
        {"TXMLReferenceType_ds", "Reference",
         {attribute("Id"), attribute("URI"), attribute("Type"), child("Transforms", "TXMLTransformsType_ds"),
          child("DigestMethod", "TXMLDigestMethodType_ds"), text("DigestValue")}},
        collection_type("TXMLTransformsType_ds", "Transforms", "Transform", "TXMLTransformType_ds"),
        collection_type("TXMLTransformType_ds", "Transform", "XPath", {}, {attribute("Algorithm")}),
        {"TXMLDigestMethodType_ds", "DigestMethod", {attribute("Algorithm")}},
        {"TXMLSignatureValueType_ds", "SignatureValue", {attribute("Id")}},
        {"TXMLKeyInfoType_ds", "KeyInfo",
         {attribute("Id"), strings("KeyName", "TXMLString_List", V), list("KeyValue", "TXMLKeyValueType_ds"),
          list("RetrievalMethod", "TXMLRetrievalMethodType_ds"), list("X509Data", "TXMLX509DataType_ds"),
          list("PGPData", "TXMLPGPDataType_ds"), list("SPKIData", "TXMLSPKIDataType_ds"),
          strings("MgmtData", "TXMLString_List", V)}},
        {"TXMLKeyValueType_ds", "KeyValue",
         {child("DSAKeyValue", "TXMLDSAKeyValueType_ds"), child("RSAKeyValue", "TXMLRSAKeyValueType_ds")}},
        {"TXMLDSAKeyValueType_ds", "DSAKeyValue",
         {text("P"), text("Q"), text("G"), text("Y"), text("J"), text("Seed"), text("PgenCounter")}},
        {"TXMLRSAKeyValueType_ds", "RSAKeyValue", {text("Modulus"), text("Exponent")}},
        {"TXMLRetrievalMethodType_ds", "RetrievalMethod",
         {attribute("URI"), attribute("Type"), child("Transforms", "TXMLTransformsType_ds")}},
        {"TXMLX509DataType_ds", "X509Data",
         {list("X509IssuerSerial", "TXMLX509IssuerSerialType_ds"), strings("X509SKI", "TXMLBase64BinaryList", V),
          strings("X509SubjectName", "TXMLString_List", V), strings("X509Certificate", "TXMLBase64BinaryList", V),
          strings("X509CRL", "TXMLBase64BinaryList", V)}},
        {"TXMLX509IssuerSerialType_ds", "X509IssuerSerial", {text("X509IssuerName"), text("X509SerialNumber")}},
        {"TXMLPGPDataType_ds", "PGPData", {text("PGPKeyID"), text("PGPKeyPacket")}},
        collection_type("TXMLSPKIDataType_ds", "SPKIData", "SPKISexp", {}),
        {"TXMLObjectType_ds", "Object", {attribute("Id"), attribute("MimeType"), attribute("Encoding")}},
    };
}

}  // namespace

// Hands out one shared, unchangeable schema. Callers may hold on to pointers to its types and
// members for the life of the program, because the table is neither rebuilt nor altered after the
// first call.
const Schema& eslog20_schema() {
    // The table is built as an argument of this constructor, so eslog20_types() and each keep()
    // call run inside the once-only initialisation, also when several threads ask for the schema
    // first. Unlike the e-SLOG 1.x schema, this one names a root namespace, so an element called
    // Invoice is not enough by itself. "TXMLInvoice" has to match the first row of the table. The
    // references between rows are only verified when someone calls problems().
    static const Schema schema("e-SLOG 2.0", "Invoice", k_eslog20_namespace, "TXMLInvoice", eslog20_types());
    return schema;
}

// Differs from the 1.x loader only in the schema it passes; the namespace requirement travels with
// that schema and is not tested here. Errors from the loader go straight to the caller.
XmlView load_eslog20_invoice(QIODevice* stream) { return load_eslog_document(stream, eslog20_schema()); }

}  // namespace zeter::einvoice
