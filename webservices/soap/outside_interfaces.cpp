/*
 * Builds a descriptor for each outside SOAP interface and records them in the registry. Every
 * builder function sets the namespace, encoding and protocol details of one interface, then fills
 * its operations, and where it has them its message types and renames, from tables through the
 * small helpers at the top. Nothing here reads a setting or opens a connection: the host
 * placeholders stay in the strings until the registry or a client fills them. Most strings are
 * names used in the XML, where case and spelling count, so unusual ones have to stay as they are.
 */
#include "webservices/soap/invocation_registry.h"

// The interfaces of outside SOAP services as their published descriptions give them. No
// client of them exists in this program; a feature that needs one binds to the descriptor.

namespace zeter::webservices {

namespace {

// Schema types used more than once; rarer ones such as "xs:dateTime" are written in place. These
// strings are set up with the file's static objects, so the builders must not run from a static
// initialiser in another file.
const QString kString = QStringLiteral("xs:string");
const QString kInt = QStringLiteral("xs:int");
const QString kLong = QStringLiteral("xs:long");
const QString kBoolean = QStringLiteral("xs:boolean");

// The values are matched to the members of MessageTypeDescriptor by position, so a change of order
// there must be repeated here.
MessageTypeDescriptor type(const QString& class_name, const QString& element = {}, const QString& ns = {},
                           const QStringList& fields = {}) {
    return {class_name, element, ns, fields};
}

// A document-literal operation whose argument and answer are wrapper elements.
OperationDescriptor wrapped(const QString& name, const QString& request, const QString& response,
                            const QString& action = {}) {
    OperationDescriptor op{.name = name, .request_element = request, .response_element = response};
    // An empty response marks the operation as one-way, and the result type set below then stays
    // empty as well.
    op.one_way = response.isEmpty();
    // The element name serves as both parameter name and type. SendPacket thus has one parameter
    // "Packet" of the type "Packet", which is described among the interface's message types.
    op.parameters.push_back({request, request});
    op.result_type = response;
    op.soap_action = action;
    return op;
}

// An operation of plain values; a result travels in the element named after the
// operation with the suffix appended.
OperationDescriptor plain(const QString& name, std::vector<ParameterDescriptor> parameters, const QString& result,
                          const QString& suffix) {
    // The request and response elements stay empty, so they follow from the operation's name:
    // "echo" is answered by "echoResponse".
    OperationDescriptor op{.name = name};
    op.parameters = std::move(parameters);
    op.result_type = result;
    // Both parts are needed: "echo" with the suffix "Return" gives "echoReturn", while an
    // operation without a result, or an interface without a suffix, records no result element.
    if (!result.isEmpty() && !suffix.isEmpty()) op.result_element = name + suffix;
    return op;
}

// The operations come from one table and the message types from the name lists after it.
// Registration checks only for duplicates and does not compare the two, so a new request or
// response name has to be entered in both places.
InterfaceDescriptor payments_b2b() {
    InterfaceDescriptor d;
    d.name = QStringLiteral("IUJPnetB2B");
    d.namespace_uri = QStringLiteral("http://%host%/B2B/2009/05");
    d.encoding = QStringLiteral("utf-8");
    // Repeats the namespace, then adds interface and operation, so the action of SendPacket ends
    // in "IUJPnetB2B/SendPacket".
    d.soap_action = QStringLiteral("http://%host%/B2B/2009/05/IUJPnetB2B/%operationName%");
    d.style = SoapStyle::Document;
    d.use = SoapUse::Literal;
    // By position: class, element, an empty namespace, which stands for the interface's own, and
    // no property names.
    d.header = {QStringLiteral("Header"), QStringLiteral("Header"), {}, {}};
    // The name is used again below for the fault's message type, so the two cannot drift apart.
    d.fault = {QStringLiteral("B2BExpception"), {QStringLiteral("Error"), QStringLiteral("Method")}};
    struct Op {
        const char* name;
        const char* request;
        const char* response;  // null: none
    };
    // Many rows share a request element: CommitPacket and AsyncCommitPacket both send "CommitReq".
    // The element alone therefore does not tell the operations apart; the SOAPAction does, because
    // it contains the operation's name. A row repeated with the same name and request would make
    // the registry refuse the whole interface.
    static const Op ops[] = {
        {"Login", "Login", "LoginResponse"},
        {"SendPacket", "Packet", "PacketStatus"},
        {"CommitPacket", "CommitReq", nullptr},
        {"AsyncSendPacket", "Packet", "DeliveryNotification"},
        {"AsyncCommitPacket", "CommitReq", nullptr},
        {"AsyncGetPacketStatus", "StatusReq", "PacketStatus"},
        {"GetRejectedPacket", "StatusReq", "Packet"},
        {"SendRevocations", "Packet", "PacketStatus"},
        {"CommitPDPCalendar", "CalendarRequest", nullptr},
        {"CommitPDPAdditionalCalendar", "CalendarRequest", nullptr},
        {"CommitPCPCalendar", "CalendarRequest", nullptr},
        {"GetMissingPDPData", "CalendarRequest", "AccountsBalance"},
        {"GetMissingPDPAdditionalReportsData", "Envelope", "AccountsBalance"},
        {"GetCalendarStatus", "CalendarQuery", "CalendarStatus"},
        {"GetTransactions", "TransQuery", "Packet"},
        {"GetTransactionsZbsXML", "TransQuery", "Packet"},
        {"GetTransactionsCAMT", "TransQuery", "Packet"},
        {"GetTransactionsCAMT_001_08", "TransQuery", "Packet"},
        {"GetTransactionsSnglZbsXML", "TransQuery", "Packet"},
        {"GetTransactionsSnglCAMT", "TransQuery", "Packet"},
        {"GetTransactionsSnglCAMT_001_08", "TransQuery", "Packet"},
        {"ExistsDailyReport", "ReportQuery", "ReportStatus"},
        {"GetDailyReportTKDIS", "ReportQuery", "Packet"},
        {"GetDailyReportTKIZP", "ReportQuery", "Packet"},
        {"GetDailyReportZbsXML", "ReportQuery", "Packet"},
        {"GetDailyReportCAMT", "ReportQuery", "Packet"},
        {"GetDailyReportCAMT_001_08", "ReportQuery", "Packet"},
        {"GetDailyReportSnglCAMT", "ReportQuery", "Packet"},
        {"GetDailyReportSnglCAMT_001_08", "ReportQuery", "Packet"},
        {"GetDailyReportPDF", "ReportQuery", "Packet"},
        {"GetDailyReportSnglPDF", "ReportQuery", "Packet"},
        {"GetDailyReportSnglZbsXML", "ReportQuery", "Packet"},
        {"GetDursFailedTransactionsReportZbsXML", "ReportQuery", "Packet"},
        {"GetFailedTransactionsZbsXML", "ReportQuery", "Packet"},
        {"GetFailedTransactionsCAMT", "ReportQuery", "Packet"},
        {"GetFailedTransactionsCAMT_001_08", "ReportQuery", "Packet"},
        {"GetFailedSddTransactionsPAIN", "StatusReq", "Packet"},
        {"GetFailedSddTransactionsPAIN_001_10", "StatusReq", "Packet"},
        {"ExistsPartReport", "PartReportQuery", "ReportStatus"},
        {"GetPartReportTKDIS", "PartReportQuery", "Packet"},
        {"GetPartReportTKIZP", "PartReportQuery", "Packet"},
        {"GetPartReportXML", "PartReportQuery", "Packet"},
        {"GetPartReportCAMT", "PartReportQuery", "Packet"},
        {"GetPartReportCAMT_001_08", "PartReportQuery", "Packet"},
        {"GetPartReportPDF", "PartReportQuery", "Packet"},
        {"GetDursPartReportXML", "PartReportQuery", "Packet"},
        {"GetCashReportsList", "CashReportListQuery", "CashReportList"},
        {"GetCashReportCAMT", "CashReportQuery", "Packet"},
        {"GetCashReportCAMT_001_08", "CashReportQuery", "Packet"},
        {"ExistsPDPReport", "ReportQuery", "ReportStatus"},
        {"ExistsPDPReportExt", "ReportQuery", "ReportStatusExt"},
        {"GetPDPReportXML", "ReportQuery", "Packet"},
        {"GetPDPAdditionalReportXML", "ReportQuery", "Packet"},
        {"ExistsPCPReport", "ReportQuery", "ReportStatus"},
        {"ExistsPCPReportExt", "ReportQuery", "ReportStatusExt"},
        {"GetPCPReportXML", "ReportQuery", "Packet"},
        {"GetKPKReportTXT", "CalendarQuery", "Packet"},
        {"GetJFPClaimReports", "JFPClaimReportsQuery", "JFPClaimReports"},
        {"GetJFPClaimReportXML", "JFPClaimReportQuery", "Packet"},
        {"ValidateBank", "BankQuery", "BankResponse"},
        {"GetFixedAssets", "AssetsQuery", "AssetsResponse"},
        {"GetFixedAsset", "AssetQuery", "AssetResponse"},
        {"SendIclInvoice", "IclInvoice", "InvoiceStatus"},
        {"CommitInvoice", "CommitReq", nullptr},
        {"GetInvoicesDelivery", "IssuerDailyQuery", "InvoicesDelivery"},
        {"GetRecipientsChanges", "IssuerDailyQuery", "RecipientsChanges"},
        {"GetRecipientChangeDocument", "DocumentQuery", "RecipientDocument"},
        {"GetReceivedInvoices", "RecipientDailyQuery", "ReceivedInvoices"},
        {"GetReceivedInvoice", "DocumentQuery", "Invoice"},
        {"ConvertReceivedInvoice", "InvoiceQuery", "Invoice"},
        {"ConfirmInvoiceDelivery", "InvoiceConfirmation", nullptr},
        {"GetIssuersChanges", "CalendarQuery", "IssuersChanges"},
        {"SentRecipientSubscription", "RecipientDocument", "PacketStatus"},
        {"CommitRecipientSubscription", "CommitReq", nullptr},
        {"SentRecipientEmailSubscriptions", "RecipientDocument", "PacketStatus"},
        {"CommitRecipientEmailSubscriptions", "CommitReq", nullptr},
        {"GetRecipientSubscritionsDelivery", "RecipientDailyQuery", "SubscriptionsDelivery"},
        {"SentRecipientSubscriptionConfirmation", "RecipientConfirmation", "PacketStatus"},
        {"CommitRecipientSubscriptionConfirmation", "CommitReq", nullptr},
        {"GetAllPossibleRecipients", "Envelope", "Recipients"},
        {"GetAllProviders", "Envelope", "Providers"},
        {"GetKPKReceivedInvoicesTXT", "CalendarQuery", "Packet"},
        {"GetKPKReceivedInvoice", "DocumentExtQuery", "Invoice"},
        {"GetKPKInvoicesStatusChangesTXT", "CalendarQuery", "Packet"},
        {"GetFURSReceivedInvoices", "Packet", "Packet"},
        {"GetFURSInvoicesStatusChanges", "Packet", "Packet"},
        {"Logout", "Logout", "LogoutResponse"},
    };
    // A null response becomes an empty string, which wrapped() takes as one-way: CommitPacket gets
    // no response element and no result type.
    for (const Op& op : ops)
        d.operations.push_back(wrapped(QString::fromLatin1(op.name), QString::fromLatin1(op.request),
                                       op.response ? QString::fromLatin1(op.response) : QString()));

    const QStringList requests = {
        "AssetQuery", "AssetsQuery", "BankQuery", "CalendarQuery", "CalendarRequest", "CashReportListQuery",
        "CashReportQuery", "CommitReq", "DocumentExtQuery", "DocumentQuery", "Envelope", "IclInvoice",
        "InvoiceConfirmation", "InvoiceQuery", "IssuerDailyQuery", "JFPClaimReportQuery", "JFPClaimReportsQuery",
        "Login", "Logout", "Packet", "PartReportQuery", "RecipientConfirmation", "RecipientDailyQuery",
        "RecipientDocument", "ReportQuery", "StatusReq", "TransQuery"};
    // May repeat names from the request list, as "Packet" and "RecipientDocument" do; the merge
    // below keeps one of each.
    const QStringList responses = {
        "AccountsBalance", "AssetResponse", "AssetsResponse", "BankResponse", "CalendarStatus", "CashReportList",
        "DeliveryNotification", "Invoice", "InvoiceStatus", "InvoicesDelivery", "IssuersChanges", "JFPClaimReports",
        "LoginResponse", "LogoutResponse", "Packet", "PacketStatus", "Providers", "ReceivedInvoices",
        "RecipientDocument", "Recipients", "RecipientsChanges", "ReportStatus", "ReportStatusExt",
        "SubscriptionsDelivery"};
    // Types that also occur as list items; each gets an "ArrayOf" type of its own below.
    const QStringList records = {
        "Attachment", "AssetAttachment", "Asset", "BankReq", "BankStatus", "CashReport", "AccountBalance",
        "DetailStatus", "InvoiceDelivery", "Issuer", "JFPClaimReport", "Provider", "ReceivedInvoice", "Recipient",
        "RecipientChange", "SubscriptionDelivery"};
    // Recorded by name only; the permitted values are not listed in the descriptor.
    const QStringList enumerations = {
        "ExistStatus", "JFPClaimAccountType", "DocumentType", "DeliveryStatusType", "ExecutionStatus",
        "PartReportType", "TransType", "CalendarStatusType", "DocumentStandardType", "IssuerStatusType",
        "DocumentSourceType", "AvailabilityType", "ConfirmationType"};
    // Login, LoginResponse, Logout and Envelope hold plain values; CalendarRequest holds
    // the body of CalendarQuery.
    const QStringList without_body = {"Login", "LoginResponse", "Logout", "Envelope", "CalendarRequest"};

    d.message_types.push_back(type(QStringLiteral("Header")));
    d.message_types.push_back(type(d.fault.name, {}, {}, d.fault.texts));
    // Message type names must be unique or registration fails, hence the merge without duplicates:
    // 27 requests and 24 responses with 2 in common give 49 wrappers.
    QStringList wrappers = requests;
    for (const QString& r : responses)
        if (!wrappers.contains(r)) wrappers << r;
    for (const QString& w : wrappers) d.message_types.push_back(type(w));
    // Each wrapper outside the exception list has a second type for its content, such as
    // "PacketBody" for "Packet". With 5 of the 49 excepted, 44 body types are added.
    for (const QString& w : wrappers)
        if (!without_body.contains(w)) d.message_types.push_back(type(w + QStringLiteral("Body")));
    for (const QString& r : records) {
        d.message_types.push_back(type(r));
        d.message_types.push_back(type(QStringLiteral("ArrayOf") + r));
        // "ArrayOfAsset" writes each of its items as an element "Asset". The property stays empty
        // because the type itself is the list.
        d.renames.push_back({QStringLiteral("ArrayOf") + r, {}, r, true});
    }
    for (const QString& e : enumerations) d.message_types.push_back(type(e));
    // These properties carry a trailing underscore in the class but not in the XML: "Type_" is
    // written as "Type". The empty type makes the rule hold for the whole interface.
    for (const char* reserved : {"Type", "Name", "Message"})
        d.renames.push_back({{}, QString::fromLatin1(reserved) + u'_', QString::fromLatin1(reserved), false});
    return d;
}

// Sets only the style; use and version keep the descriptor's defaults, Encoded and Soap11. No
// message types are needed, because parameters and results are plain schema values.
InterfaceDescriptor document_exchange() {
    InterfaceDescriptor d;
    d.name = QStringLiteral("EStoritve");
    d.namespace_uri = QStringLiteral("http://%host%");
    d.encoding = QStringLiteral("UTF-8");
    // The action is the bare operation name, "login" for login, so it can be resolved without a
    // Host setting, while the namespace above cannot.
    d.soap_action = QStringLiteral("%operationName%");
    d.style = SoapStyle::Document;
    struct Op {
        const char* name;
        std::vector<ParameterDescriptor> parameters;
        QString result;
    };
    // login, isUserEDIEnabled, version and echo take no guid; the other operations have it as
    // their first parameter. The spelling differs between operations, "docid" in receiveDocument
    // and "docId" in getDocumentMetaData, and must not be evened out, since XML names mind the
    // case. An empty result, as in logout, means that no value is returned; the operation is still
    // not one-way.
    const Op ops[] = {
        {"receiveDocument", {{"guid", kString}, {"docid", kInt}}, kString},
        {"findELocations", {{"guid", kString}, {"filter", kString}}, kString},
        {"getDocumentTypeAndFormat", {{"guid", kString}, {"docB64Encoded", kString}}, kString},
        {"eHrambaGetAccounts", {{"guid", kString}}, kString},
        {"getDocumentMetaData", {{"guid", kString}, {"docId", kInt}}, kString},
        {"eHrambaGetDocumentList", {{"guid", kString}, {"accountName", kString}, {"filterXML", kString}}, kString},
        {"getELocation", {{"guid", kString}, {"eLocationId", kString}, {"taxIdFrom", kString}, {"dotName", kString}, {"dofName", kString}}, kString},
        {"getMyRoles", {{"guid", kString}}, kString},
        {"getELocationByELocationId", {{"guid", kString}, {"eLocationId", kString}}, kString},
        {"getStatusByMsgId", {{"guid", kString}, {"msgId", kInt}}, kInt},
        {"eHrambaReceiveDocument", {{"guid", kString}, {"docid", kInt}}, kString},
        {"logout", {{"guid", kString}}, {}},
        {"changePassword", {{"guid", kString}, {"oldPassword", kString}, {"newPassword", kString}}, kString},
        {"receiveDocumentCommit", {{"guid", kString}, {"docid", kInt}, {"isArchived", kBoolean}}, kString},
        {"getDocumentListUnaccepted", {{"guid", kString}, {"taxNumber", kString}, {"filterXML", kString}}, kString},
        {"getPhysicalAddress", {{"guid", kString}, {"eLocation", kString}}, kString},
        {"isCompanyEDIEnabledExt", {{"guid", kString}, {"taxIdFrom", kString}, {"dotName", kString}, {"taxIdTo", kString}}, kString},
        {"isCompanyEDIEnabledExtDetailed", {{"guid", kString}, {"taxIdFrom", kString}, {"dotName", kString}, {"taxIdTo", kString}}, kString},
        {"transformDocumentByType", {{"guid", kString}, {"eAddress", kString}, {"docB64Encoded", kString}, {"docType", kString}, {"docFormatIn", kString}, {"docFormatOut", kString}}, kString},
        {"login", {{"userName", kString}, {"password", kString}}, kString},
        {"setDocumentDescription", {{"guid", kString}, {"docId", kInt}, {"intDescription", kString}}, {}},
        {"getCompanyList", {{"guid", kString}, {"filterAll", kString}}, kString},
        {"sendDocument", {{"guid", kString}, {"isArchived", kBoolean}}, kString},
        {"setDocumentState", {{"guid", kString}, {"docId", kInt}, {"intState", kInt}}, {}},
        {"isUserEDIEnabled", {{"userName", kString}, {"password", kString}, {"TaxId", kString}}, kInt},
        {"transformPack", {{"guid", kString}, {"transformFrom", kString}, {"transformTo", kString}}, kString},
        {"getDocumentList", {{"guid", kString}, {"taxNumber", kString}, {"filterXML", kString}}, kString},
        {"getMyRolesByApp", {{"guid", kString}, {"applicationName", kString}}, kString},
        {"version", {}, kString},
        {"transformDocument", {{"guid", kString}, {"eAddress", kString}, {"docB64Encoded", kString}, {"docFormatOut", kString}}, kString},
        {"echo", {{"s", kString}}, kString},
        {"isCompanyEDIEnabled", {{"guid", kString}, {"taxId", kString}}, kString},
        {"eHrambaSetDocument", {{"guid", kString}, {"accountName", kString}, {"archiveData", kString}}, kString},
    };
    // With the suffix "Return" the value of receiveDocument is found in "receiveDocumentReturn".
    for (const Op& op : ops)
        d.operations.push_back(plain(QString::fromLatin1(op.name), op.parameters, op.result, QStringLiteral("Return")));
    return d;
}

// Neither the namespace nor the action has a host placeholder, so both resolve without a Host
// setting; only the endpoint has to be configured.
InterfaceDescriptor document_workflow() {
    InterfaceDescriptor d;
    d.name = QStringLiteral("ServiceOpalSoap");
    d.namespace_uri = QStringLiteral("maws");
    d.encoding = QStringLiteral("utf-8");
    d.soap_action = QStringLiteral("maws/%operationName%");
    d.style = SoapStyle::Document;
    d.use = SoapUse::Literal;
    d.version = SoapVersion::Soap12;
    const QStringList ops = {"test", "listRoot", "listRootPRN", "listRootIZD", "listRootOST", "listRootPOG",
                             "listFolder", "listDocumentsInWorkflowStep", "listFolderHSP", "listDocument",
                             "listDocumentBIZ", "markIR", "markERP", "markERP2", "listParam", "listBankNote",
                             "getOpal", "markOpal", "setOpal"};
    // Each name yields an operation and two message types, the request under the operation's own
    // name and the answer with "Response" added: "getOpal" and "getOpalResponse". The 19 names
    // thus give 38 types, before the three added after the loop.
    for (const QString& op : ops) {
        d.operations.push_back(wrapped(op, op, op + QStringLiteral("Response")));
        // Field names are recorded for this one request only; for the others the empty list means
        // that none are given here.
        const QStringList fields = op == u"listDocumentsInWorkflowStep"
                                       ? QStringList{"username", "password", "companyVatNr", "wfStep"}
                                       : QStringList();
        d.message_types.push_back(type(op, {}, {}, fields));
        d.message_types.push_back(type(op + QStringLiteral("Response")));
    }
    d.message_types.push_back(type(QStringLiteral("opal")));
    d.message_types.push_back(type(QStringLiteral("ArrayOfOpal")));
    d.message_types.push_back(type(QStringLiteral("documents"), QStringLiteral("documents")));
    d.renames.push_back({QStringLiteral("opal"), QStringLiteral("name_"), QStringLiteral("name"), false});
    // The list getOpalResult writes each item as an element "opal"; the entry before it renames a
    // single property instead, which is why its last value is false.
    d.renames.push_back({QStringLiteral("getOpalResponse"), QStringLiteral("getOpalResult"), QStringLiteral("opal"), true});
    return d;
}

InterfaceDescriptor incoming_invoices() {
    InterfaceDescriptor d;
    d.name = QStringLiteral("IIncomingInvoice");
    d.namespace_uri = QStringLiteral("http://%host%/bc/iinvoiceservices");
    d.encoding = QStringLiteral("utf-8");
    d.soap_action = QStringLiteral("http://%host%/bc/iinvoiceservices/IIncomingInvoice/%operationName%");
    d.style = SoapStyle::Document;
    // Gives result elements such as "GetInvoiceListResult". That name is written out again in the
    // renames below, so a changed suffix must be carried over there.
    const QString result = QStringLiteral("Result");
    // Types without the "xs:" prefix, such as "TInvoice", refer to message types recorded further
    // down.
    d.operations = {
        plain("GetServiceDetails", {}, kString, result),
        plain("GetInvoiceList", {{"Status", kInt}}, QStringLiteral("ArrayOflong"), result),
        plain("EditInvoice", {{"Invoice", "TInvoice"}}, QStringLiteral("TOperationResult"), result),
        plain("ChangeInvoiceStatus", {{"DocumentID", kLong}, {"Status", kInt}}, QStringLiteral("TOperationResult"),
              result),
        plain("GetInvoice", {{"DocumentID", kLong}, {"ClassificationNumber", kString}}, QStringLiteral("TInvoice"),
              result),
        plain("SendInvoice", {{"Invoice", "TInvoice"}, {"ClassificationNumber", kString}},
              QStringLiteral("TOperationResult"), result),
    };
    // With the host "a.b.si" the last part becomes "si.b.a.bc.invoiceServices". The registry's
    // lookups resolve only the interface's namespace and action, so whoever uses a message type's
    // namespace has to pass it through expand_host.
    const QString contracts = QStringLiteral("http://schemas.datacontract.org/2004/07/%reversedHost%.bc.invoiceServices");
    // Holds the lists of simple values, which do not belong to the service's own contracts; there
    // is no placeholder in it.
    const QString arrays = QStringLiteral("http://schemas.microsoft.com/2003/10/Serialization/Arrays");
    // Each contract is a pair: the class with the suffix 2 carries the properties, the
    // plain-named one descends from it.
    for (const char* c : {"TInvoice", "THeaderData", "TInvoiceLine", "TMainContent", "TAttachment", "TOptionalData",
                          "TReviewer", "TApprover", "TReviewersApprovers", "TOperationResult"}) {
        // Both classes of a pair have the same XML name: TInvoice2 and TInvoice are written as
        // "TInvoice". The registry accepts this because it compares class names only. The ten
        // contracts give 20 types.
        const QString name = QString::fromLatin1(c);
        d.message_types.push_back(type(name + u'2', name, contracts));
        d.message_types.push_back(type(name, name, contracts));
    }
    for (const char* a : {"ArrayOfTReviewer", "ArrayOfTApprover", "ArrayOfTAttachment", "ArrayOfTInvoiceLine",
                          "ArrayOfTOptionalData"})
        d.message_types.push_back(type(QString::fromLatin1(a), {}, contracts));
    d.message_types.push_back(type(QStringLiteral("ArrayOfstring"), {}, arrays));
    d.message_types.push_back(type(QStringLiteral("ArrayOflong"), {}, arrays));
    // The underscore entries name the classes with the suffix 2, because those carry the
    // properties. The entries ending in true give the element of each list item: the list
    // InvoiceLines holds elements "TInvoiceLine".
    d.renames = {
        {"TReviewer2", "Name_", "Name", false},
        {"TApprover2", "Name_", "Name", false},
        {"TOptionalData2", "Name_", "Name", false},
        {"TOperationResult2", "Message_", "Message", false},
        {"ArrayOfTApprover", "Approvers", "TApprover", true},
        {"ArrayOfTReviewer", "Reviewers", "TReviewer", true},
        {"ArrayOfTOptionalData", "OptionalData", "TOptionalData", true},
        {"ArrayOfTAttachment", "Attachments", "TAttachment", true},
        {"ArrayOfTInvoiceLine", "InvoiceLines", "TInvoiceLine", true},
        {"ArrayOfstring", "PurchaseOrders", "string", true},
        {"ArrayOflong", "GetInvoiceListResult", "long", true},
    };
    return d;
}

// The caller identifies itself with a securityToken, the first parameter of each operation, and
// not through a SOAP header. Use keeps its default, Encoded, while the version is set to Soap12.
InterfaceDescriptor partner_invoices() {
    InterfaceDescriptor d;
    d.name = QStringLiteral("TMerkoServiceSoap");
    d.namespace_uri = QStringLiteral("http://%host%/Integrations/Merko/V1");
    d.encoding = QStringLiteral("utf-8");
    d.soap_action = QStringLiteral("http://%host%/Integrations/Merko/V1/%operationName%");
    d.style = SoapStyle::Document;
    d.version = SoapVersion::Soap12;
    const QString result = QStringLiteral("Result");
    // All four operations answer with this one type, each in an element of its own, such as
    // "GetInvoiceFileResult".
    const QString response = QStringLiteral("TResponse");
    d.operations = {
        plain("GetInvoiceList", {{"securityToken", kString}}, response, result),
        plain("GetInvoiceData", {{"securityToken", kString}, {"invoiceId", kLong}}, response, result),
        plain("GetInvoiceFile", {{"securityToken", kString}, {"invoiceId", kLong}}, response, result),
        plain("ChangeInvoiceStatus",
              {{"securityToken", kString}, {"invoiceId", kLong}, {"status", kString}, {"paymentDate", "xs:dateTime"}},
              response, result),
    };
    // The classes starting with T lose that letter in the XML, so "TInvoiceData" is written as
    // "InvoiceData"; "ArrayOfLong" is the same in both.
    d.message_types = {type("TResponse", "Response"), type("TInvoiceData", "InvoiceData"),
                       type("TInvoiceFile", "InvoiceFile"), type("TArrayOfInvoiceFile", "ArrayOfInvoiceFile"),
                       type("ArrayOfLong", "ArrayOfLong")};
    // Two lists of the shared answer type: the items of DocumentIdList are elements "long", those
    // of InvoiceFileList elements "InvoiceFile".
    d.renames = {{"TResponse", "DocumentIdList", "long", true}, {"TResponse", "InvoiceFileList", "InvoiceFile", true}};
    return d;
}

// The login travels in a SOAP header with every operation, so no operation has user or password
// among its parameters.
InterfaceDescriptor company_information() {
    InterfaceDescriptor d;
    d.name = QStringLiteral("BisnodeWebServiceSoap");
    d.namespace_uri = QStringLiteral("http://%host%/BisnodeWebService");
    d.encoding = QStringLiteral("utf-8");
    d.soap_action = QStringLiteral("http://%host%/BisnodeWebService/%operationName%");
    d.style = SoapStyle::Document;
    d.version = SoapVersion::Soap12;
    // Used for the header and for its message type, which keeps the two field lists equal. The
    // class AuthHeader2 is written as the element "AuthHeader".
    const QStringList auth = {"Username", "Password", "SubUser"};
    d.header = {QStringLiteral("AuthHeader2"), QStringLiteral("AuthHeader"), {}, auth};
    d.message_types.push_back(type(QStringLiteral("AuthHeader2"), QStringLiteral("AuthHeader"), {}, auth));
    // The operations fall into groups by parameter: 14 take sMSorDS, one takes sMS and three take
    // none, 18 in all. Each returns a string in an element such as "GetData_PodjetjeTRRResult".
    const QString result = QStringLiteral("Result");
    for (const char* op : {"GetData_PodjetjeOsnovno", "GetData_PodjetjeTRR", "GetData_PodjetjeBlokadeTRR",
                           "GetData_PodjetjeOsebeZastopniki", "GetData_PodjetjeOsebeVodstvo", "GetData_PodjetjeSemafor",
                           "GetData_PodjetjeFailureScore", "GetData_PodjetjeUradneObjave",
                           "GetData_PodjetjePaymentIndex", "GetData_PodjetjeCreditRating",
                           "GetData_PodjetjePaymentIndexHistory", "GetData_PodjetjeMreza",
                           "GetData_PodjetjeLastniskaStruktura", "GetData_PodjetjeReport"})
        d.operations.push_back(plain(QString::fromLatin1(op), {{"sMSorDS", kString}}, kString, result));
    // Kept out of the loop because its parameter has another name, which appears in the request as
    // an element.
    d.operations.push_back(plain("GetData_PodjetjePodruznica", {{"sMS", kString}}, kString, result));
    for (const char* op : {"GetData_PodjetjaOsnovno", "GetData_PodjetjaPosebneDS", "GetSifrant_StatusVracanja"})
        d.operations.push_back(plain(QString::fromLatin1(op), {}, kString, result));
    return d;
}

// Leaves the interface's action pattern empty, because each operation brings its own action. A
// pattern with the operation name would give both preberiPodjetje the same one.
InterfaceDescriptor company_rating() {
    InterfaceDescriptor d;
    d.name = QStringLiteral("estoritveSoap");
    d.namespace_uri = QStringLiteral("http://%host%/");
    d.encoding = QStringLiteral("utf-8");
    d.style = SoapStyle::Document;
    d.use = SoapUse::Literal;
    d.version = SoapVersion::Soap12;
    // preberiPodjetje twice: once with a login in the request, once without.
    const struct {
        const char* name;
        const char* request;
        QStringList fields;
    } ops[] = {
        {"prijavaUporabnika", "prijavaUporabnika", {"user", "geslo"}},
        {"preberiPodjetje", "preberiPodjetjePrijava", {"user", "geslo", "maticna"}},
        {"preberiPodjetje", "preberiPodjetje", {"maticna"}},
        {"preberiZgodovino", "preberiZgodovino", {"user", "geslo"}},
    };
    // Types and actions are named after the request element, which is unique, and not after the
    // operation, which is not. For the variant with a login the action is the namespace followed
    // by "preberiPodjetjePrijava"; the namespace already ends in a slash. Its host placeholder
    // stays in place until the registry's soap_action() fills it. A lookup of preberiPodjetje must
    // name the request element.
    for (const auto& op : ops) {
        const QString request = QString::fromLatin1(op.request);
        d.operations.push_back(wrapped(QString::fromLatin1(op.name), request, request + QStringLiteral("Response"),
                                       d.namespace_uri + request));
        d.message_types.push_back(type(request, {}, {}, op.fields));
    }
    // The four answer types follow after all the requests, which makes eight types.
    for (const auto& op : ops) d.message_types.push_back(type(QString::fromLatin1(op.request) + QStringLiteral("Response")));
    return d;
}

// Sets little more than name and module, so the defaults apply: Rpc, Encoded and Soap11, with the
// namespace "urn:MRKPrenosIntf-IMRKPrenos" and an action made of it, "#" and "PrenosPaketa".
InterfaceDescriptor package_transfer() {
    InterfaceDescriptor d;
    d.name = QStringLiteral("IMRKPrenos");
    d.module = QStringLiteral("MRKPrenosIntf");
    // There is no result; what the service answers comes back in ARez, the only parameter marked
    // as both sent and answered.
    d.operations.push_back(plain("PrenosPaketa",
                                 {{"AIDPaket", kString},
                                  {"AIme_Datoteke", kString},
                                  {"ADataPaket", "xs:anyType"},
                                  {"AOdpakiraj", kBoolean},
                                  {"ARez", kString, true}},
                                 {}, {}));
    return d;
}

InterfaceDescriptor file_upload() {
    InterfaceDescriptor d;
    d.name = QStringLiteral("IMerkoUpload");
    d.module = QStringLiteral("MerkoUploadIntf");
    // The same text the default would build from module and name; written out, it no longer
    // follows a change of either.
    d.namespace_uri = QStringLiteral("urn:MerkoUploadIntf-IMerkoUpload");
    // The operation is fixed in the text, so a second operation would need an action of its own or
    // a pattern with "%operationName%".
    d.soap_action = QStringLiteral("urn:MerkoUploadIntf-IMerkoUpload#UploadFile");
    // Returns a boolean, but the empty suffix means that no result element is recorded for it.
    d.operations.push_back(plain("UploadFile",
                                 {{"AGeslo", kString},
                                  {"AFileName", kString},
                                  {"AFileData", "xs:base64Binary"},
                                  {"AMailFrom", kString},
                                  {"AMailTo", kString},
                                  {"AMailVsebina", kString}},
                                 kBoolean, {}));
    return d;
}

}  // namespace

bool register_outside_interfaces(InvocationRegistry& r) {
    bool ok = true;
    using Maker = InterfaceDescriptor (*)();
    // The order here is the order in which interface_names() lists them.
    const Maker makers[] = {payments_b2b,      document_exchange,   document_workflow,
                            incoming_invoices, partner_invoices,    company_information,
                            company_rating,    package_transfer,    file_upload};
    // The registration stands before "&& ok", so one refused interface does not keep the rest out;
    // those already accepted stay registered although the result is false.
    for (Maker make : makers)
        ok = r.register_interface(make()) && ok;
    return ok;
}

}  // namespace zeter::webservices
