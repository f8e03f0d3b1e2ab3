// The descriptors of the outside SOAP interfaces against the services' published tables:
// options, operations in interface order with their messages, SOAPAction expansion with
// the configured hosts, message types, renames and the errors of the registry.
#include "webservices/register_webservices.h"
#include "webservices/soap/invocation_registry.h"

#include "core/settings/registry_store.h"
#include "testsupport/temp_settings.h"

#include <gtest/gtest.h>

#include <map>

namespace zeter::webservices {
namespace {

// Registers the outside SOAP interfaces in a registry and compares their descriptors, case by
// case, with tables of expected namespaces, operations, message types and renames. Interface names
// lead to descriptors through get(); hosts come from settings that the fixture writes, so
// namespaces and actions are checked after expansion. Small text helpers turn parameter lists and
// types into short strings the tables can hold. The order of kInterfaces is itself a check: names
// must come back as they were registered. The last test uses the process-wide registry, the others
// one of their own.
const QStringList kInterfaces = {"IUJPnetB2B",       "EStoritve",         "ServiceOpalSoap",
                                 "IIncomingInvoice", "TMerkoServiceSoap", "BisnodeWebServiceSoap",
                                 "estoritveSoap",    "IMRKPrenos",        "IMerkoUpload"};

// Each interface gets a host of its own, so that a descriptor reading another's shows.
QString host_of(const QString& interface_name) { return interface_name.toLower() + ".test"; }

// Writes one string value under the interface's key of the machine settings, for example Host or
// Endpoint. A failed ASSERT_TRUE leaves only this helper, so the calling test goes on and may fail
// later for want of the value.
void set_address(const QString& interface_name, const QString& name, const QString& value) {
    ASSERT_TRUE(registry_write(RegistryRoot::LocalMachine, "Software\\Zeter\\WebServices\\" + interface_name, name,
                               RegistryValue::string(value)));
}

// "name" is a text, "name:int" an XML schema type, "name:TInvoice" a message type, a
// leading "var " an in-out parameter.
QString parameter_text(const std::vector<ParameterDescriptor>& parameters) {
    // Joining with spaces keeps the order, so a swapped parameter shows as a difference. A list of
    // guid as xs:string and docid as xs:int becomes "guid docid:int", and an empty list an empty
    // text.
    QStringList out;
    for (const auto& p : parameters) {
        QString type = p.type;
        // The prefix goes first, so that xs:string compares equal to string below and is left out
        // of the text.
        if (type.startsWith("xs:")) type.remove(0, 3);
        out << (p.in_out ? "var " : "") + p.name + (type == "string" ? QString() : ":" + type);
    }
    return out.join(' ');
}

// Result types in the same short form: an empty type is an operation that returns nothing,
// xs:string is text, xs:int is int, and a message type such as TInvoice keeps its name.
QString type_text(const QString& type) {
    if (type.isEmpty()) return "none";
    if (type == "xs:string") return "text";
    return type.startsWith("xs:") ? type.mid(3) : type;
}

// Each test gets a new registry with all nine interfaces and a host for each, so a test may add
// interfaces or delete hosts and the next one starts complete again.
class OutsideInterfaces : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // half-filled registry.
        ASSERT_TRUE(register_outside_interfaces(r_));
        for (const QString& name : kInterfaces) set_address(name, "Host", host_of(name));
    }
    // Looks up a descriptor for use in expressions. A missing interface is recorded as a failure
    // and answered with an empty static descriptor, so the caller needs no null check and the
    // remaining cases still run. A found one is a reference into r_, good only as long as the
    // registry keeps it in place.
    const InterfaceDescriptor& get(const QString& name) {
        const InterfaceDescriptor* d = r_.find_interface(name);
        EXPECT_NE(d, nullptr) << name.toStdString();
        static const InterfaceDescriptor none;
        return d ? *d : none;
    }
    // A message type without a namespace of its own takes the interface's. The host is filled in
    // after that choice, since either text may hold a place for it: the incoming-invoice types
    // have their own namespace, which names the host as well.
    QString type_namespace(const InterfaceDescriptor& d, const MessageTypeDescriptor& t) {
        return expand_host(t.namespace_uri.isEmpty() ? interface_namespace(d) : t.namespace_uri, host_of(d.name));
    }
    // Class names must match in case. The pointer leads into the descriptor, so d must outlive it;
    // null means the type is not registered, which some cases expect.
    const MessageTypeDescriptor* find_type(const InterfaceDescriptor& d, const QString& class_name) {
        for (const auto& t : d.message_types)
            if (t.class_name == class_name) return &t;
        return nullptr;
    }

    // Declared before the registry, so the temporary settings are in place first and are removed
    // last.
    test::TempSettings settings_;
    InvocationRegistry r_;
};

TEST_F(OutsideInterfaces, RegistrationOptions) {
    EXPECT_EQ(r_.interface_names(), kInterfaces);
    struct Case {
        // ns is the namespace after the host is filled in; maws and the urn names have no host in
        // them and stay the same whatever the setting.
        QString name, ns, encoding;
        SoapStyle style;
        SoapUse use;
        SoapVersion version;
        // The class name and the element in the message can differ: AuthHeader2 is sent as
        // AuthHeader. Empty texts mean that the interface has no header or no fault.
        QString header_class, header_element, fault;
        // The count catches an operation lost or added, also where no test compares the whole list
        // in order, as for TMerkoServiceSoap.
        std::size_t operations;
    };
    using enum SoapStyle;
    using enum SoapUse;
    using enum SoapVersion;
    const Case cases[] = {
        {"IUJPnetB2B", "http://iujpnetb2b.test/B2B/2009/05", "utf-8", Document, Literal, Soap11, "Header", "Header",
         "B2BExpception", 87},
        {"EStoritve", "http://estoritve.test", "UTF-8", Document, Encoded, Soap11, "", "", "", 33},
        {"ServiceOpalSoap", "maws", "utf-8", Document, Literal, Soap12, "", "", "", 19},
        {"IIncomingInvoice", "http://iincominginvoice.test/bc/iinvoiceservices", "utf-8", Document, Encoded, Soap11,
         "", "", "", 6},
        {"TMerkoServiceSoap", "http://tmerkoservicesoap.test/Integrations/Merko/V1", "utf-8", Document, Encoded,
         Soap12, "", "", "", 4},
        {"BisnodeWebServiceSoap", "http://bisnodewebservicesoap.test/BisnodeWebService", "utf-8", Document, Encoded,
         Soap12, "AuthHeader2", "AuthHeader", "", 18},
        {"estoritveSoap", "http://estoritvesoap.test/", "utf-8", Document, Literal, Soap12, "", "", "", 4},
        {"IMRKPrenos", "urn:MRKPrenosIntf-IMRKPrenos", "UTF-8", Rpc, Encoded, Soap11, "", "", "", 1},
        {"IMerkoUpload", "urn:MerkoUploadIntf-IMerkoUpload", "UTF-8", Rpc, Encoded, Soap11, "", "", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const InterfaceDescriptor& d = get(c.name);
        QString ns, error;
        ASSERT_TRUE(r_.resolved_namespace(c.name, ns, error)) << error.toStdString();
        EXPECT_EQ(ns, c.ns);
        EXPECT_EQ(d.encoding, c.encoding);
        EXPECT_EQ(d.style, c.style);
        EXPECT_EQ(d.use, c.use);
        EXPECT_EQ(d.version, c.version);
        EXPECT_EQ(d.header.class_name, c.header_class);
        EXPECT_EQ(d.header.element, c.header_element);
        EXPECT_TRUE(d.header.namespace_uri.isEmpty());  // the interface's own
        EXPECT_EQ(d.fault.name, c.fault);
        EXPECT_EQ(d.operations.size(), c.operations);
    }
    // The fault's texts are compared as a list, so their order counts as well as their names.
    EXPECT_EQ(get("IUJPnetB2B").fault.texts, QStringList({"Error", "Method"}));
    EXPECT_EQ(get("BisnodeWebServiceSoap").header.properties, QStringList({"Username", "Password", "SubUser"}));
}

TEST_F(OutsideInterfaces, SoapActionExpansion) {
    struct Case {
        // request is given only where the operation name is not enough, as with the two
        // preberiPodjetje operations.
        QString interface_name, operation, request, action;
    };
    // The action follows one of several patterns. The payments service puts its interface name
    // between namespace and operation, TMerkoServiceSoap goes straight from namespace to
    // operation, EStoritve uses the bare operation name, and the two urn interfaces join with a #
    // sign. For estoritveSoap the namespace already ends in a slash, so no second one may appear,
    // and the last part is the request element: preberiPodjetje asked for with
    // preberiPodjetjePrijava ends in preberiPodjetjePrijava.
    const Case cases[] = {
        {"IUJPnetB2B", "Login", "", "http://iujpnetb2b.test/B2B/2009/05/IUJPnetB2B/Login"},
        {"IUJPnetB2B", "GetDailyReportSnglCAMT_001_08", "",
         "http://iujpnetb2b.test/B2B/2009/05/IUJPnetB2B/GetDailyReportSnglCAMT_001_08"},
        {"EStoritve", "login", "", "login"},
        {"EStoritve", "eHrambaSetDocument", "", "eHrambaSetDocument"},
        {"ServiceOpalSoap", "listDocumentsInWorkflowStep", "", "maws/listDocumentsInWorkflowStep"},
        {"IIncomingInvoice", "GetInvoice", "",
         "http://iincominginvoice.test/bc/iinvoiceservices/IIncomingInvoice/GetInvoice"},
        {"TMerkoServiceSoap", "ChangeInvoiceStatus", "",
         "http://tmerkoservicesoap.test/Integrations/Merko/V1/ChangeInvoiceStatus"},
        {"BisnodeWebServiceSoap", "GetSifrant_StatusVracanja", "",
         "http://bisnodewebservicesoap.test/BisnodeWebService/GetSifrant_StatusVracanja"},
        {"estoritveSoap", "prijavaUporabnika", "", "http://estoritvesoap.test/prijavaUporabnika"},
        {"estoritveSoap", "preberiPodjetje", "preberiPodjetjePrijava",
         "http://estoritvesoap.test/preberiPodjetjePrijava"},
        {"estoritveSoap", "preberiPodjetje", "preberiPodjetje", "http://estoritvesoap.test/preberiPodjetje"},
        {"estoritveSoap", "preberiZgodovino", "", "http://estoritvesoap.test/preberiZgodovino"},
        {"IMRKPrenos", "PrenosPaketa", "", "urn:MRKPrenosIntf-IMRKPrenos#PrenosPaketa"},
        {"IMerkoUpload", "UploadFile", "", "urn:MerkoUploadIntf-IMerkoUpload#UploadFile"},
    };
    for (const Case& c : cases) {
        QString action, error;
        EXPECT_TRUE(r_.soap_action(c.interface_name, c.operation, action, error, c.request)) << error.toStdString();
        EXPECT_EQ(action, c.action) << c.interface_name.toStdString() << " " << c.operation.toStdString();
    }
}

TEST_F(OutsideInterfaces, PaymentsOperationsByRequestAndInOrder) {
    // Operations are grouped by the pair of request and response elements, since many share one
    // pair; CalendarQuery, for instance, appears three times with three different responses.
    struct Group {
        QString request, response;  // response empty: none
        QStringList operations;
    };
    // Each name must stand in one group only, or the total at the end no longer fits. A group with
    // an empty response holds one-way operations, such as CommitPacket.
    const Group groups[] = {
        {"Login", "LoginResponse", {"Login"}},
        {"Logout", "LogoutResponse", {"Logout"}},
        {"Packet", "PacketStatus", {"SendPacket", "SendRevocations"}},
        {"Packet", "DeliveryNotification", {"AsyncSendPacket"}},
        {"Packet", "Packet", {"GetFURSReceivedInvoices", "GetFURSInvoicesStatusChanges"}},
        {"CommitReq", "", {"CommitPacket", "AsyncCommitPacket", "CommitInvoice", "CommitRecipientSubscription", "CommitRecipientEmailSubscriptions", "CommitRecipientSubscriptionConfirmation"}},
        {"StatusReq", "PacketStatus", {"AsyncGetPacketStatus"}},
        {"StatusReq", "Packet", {"GetRejectedPacket", "GetFailedSddTransactionsPAIN", "GetFailedSddTransactionsPAIN_001_10"}},
        {"CalendarRequest", "", {"CommitPDPCalendar", "CommitPDPAdditionalCalendar", "CommitPCPCalendar"}},
        {"CalendarRequest", "AccountsBalance", {"GetMissingPDPData"}},
        {"Envelope", "AccountsBalance", {"GetMissingPDPAdditionalReportsData"}},
        {"Envelope", "Recipients", {"GetAllPossibleRecipients"}},
        {"Envelope", "Providers", {"GetAllProviders"}},
        {"CalendarQuery", "CalendarStatus", {"GetCalendarStatus"}},
        {"CalendarQuery", "Packet", {"GetKPKReportTXT", "GetKPKReceivedInvoicesTXT", "GetKPKInvoicesStatusChangesTXT"}},
        {"CalendarQuery", "IssuersChanges", {"GetIssuersChanges"}},
        {"TransQuery", "Packet", {"GetTransactions", "GetTransactionsZbsXML", "GetTransactionsCAMT", "GetTransactionsCAMT_001_08", "GetTransactionsSnglZbsXML", "GetTransactionsSnglCAMT", "GetTransactionsSnglCAMT_001_08"}},
        {"ReportQuery", "ReportStatus", {"ExistsDailyReport", "ExistsPDPReport", "ExistsPCPReport"}},
        {"ReportQuery", "ReportStatusExt", {"ExistsPDPReportExt", "ExistsPCPReportExt"}},
        {"ReportQuery", "Packet", {"GetDailyReportTKDIS", "GetDailyReportTKIZP", "GetDailyReportZbsXML", "GetDailyReportCAMT", "GetDailyReportCAMT_001_08", "GetDailyReportSnglCAMT", "GetDailyReportSnglCAMT_001_08", "GetDailyReportPDF", "GetDailyReportSnglPDF", "GetDailyReportSnglZbsXML", "GetDursFailedTransactionsReportZbsXML", "GetFailedTransactionsZbsXML", "GetFailedTransactionsCAMT", "GetFailedTransactionsCAMT_001_08", "GetPDPReportXML", "GetPDPAdditionalReportXML", "GetPCPReportXML"}},
        {"PartReportQuery", "ReportStatus", {"ExistsPartReport"}},
        {"PartReportQuery", "Packet", {"GetPartReportTKDIS", "GetPartReportTKIZP", "GetPartReportXML", "GetPartReportCAMT", "GetPartReportCAMT_001_08", "GetPartReportPDF", "GetDursPartReportXML"}},
        {"CashReportListQuery", "CashReportList", {"GetCashReportsList"}},
        {"CashReportQuery", "Packet", {"GetCashReportCAMT", "GetCashReportCAMT_001_08"}},
        {"JFPClaimReportsQuery", "JFPClaimReports", {"GetJFPClaimReports"}},
        {"JFPClaimReportQuery", "Packet", {"GetJFPClaimReportXML"}},
        {"BankQuery", "BankResponse", {"ValidateBank"}},
        {"AssetsQuery", "AssetsResponse", {"GetFixedAssets"}},
        {"AssetQuery", "AssetResponse", {"GetFixedAsset"}},
        {"IclInvoice", "InvoiceStatus", {"SendIclInvoice"}},
        {"IssuerDailyQuery", "InvoicesDelivery", {"GetInvoicesDelivery"}},
        {"IssuerDailyQuery", "RecipientsChanges", {"GetRecipientsChanges"}},
        {"DocumentQuery", "RecipientDocument", {"GetRecipientChangeDocument"}},
        {"DocumentQuery", "Invoice", {"GetReceivedInvoice"}},
        {"DocumentExtQuery", "Invoice", {"GetKPKReceivedInvoice"}},
        {"InvoiceQuery", "Invoice", {"ConvertReceivedInvoice"}},
        {"InvoiceConfirmation", "", {"ConfirmInvoiceDelivery"}},
        {"RecipientDailyQuery", "ReceivedInvoices", {"GetReceivedInvoices"}},
        {"RecipientDailyQuery", "SubscriptionsDelivery", {"GetRecipientSubscritionsDelivery"}},
        {"RecipientDocument", "PacketStatus", {"SentRecipientSubscription", "SentRecipientEmailSubscriptions"}},
        {"RecipientConfirmation", "PacketStatus", {"SentRecipientSubscriptionConfirmation"}},
    };
    // The groups lose the interface order, so it is kept here on its own: SendPacket and
    // SendRevocations share a group, yet one stands second in the interface and the other eighth.
    const QStringList order = {"Login", "SendPacket", "CommitPacket", "AsyncSendPacket", "AsyncCommitPacket", "AsyncGetPacketStatus", "GetRejectedPacket", "SendRevocations", "CommitPDPCalendar", "CommitPDPAdditionalCalendar", "CommitPCPCalendar", "GetMissingPDPData", "GetMissingPDPAdditionalReportsData", "GetCalendarStatus", "GetTransactions", "GetTransactionsZbsXML", "GetTransactionsCAMT", "GetTransactionsCAMT_001_08", "GetTransactionsSnglZbsXML", "GetTransactionsSnglCAMT", "GetTransactionsSnglCAMT_001_08", "ExistsDailyReport", "GetDailyReportTKDIS", "GetDailyReportTKIZP", "GetDailyReportZbsXML", "GetDailyReportCAMT", "GetDailyReportCAMT_001_08", "GetDailyReportSnglCAMT", "GetDailyReportSnglCAMT_001_08", "GetDailyReportPDF", "GetDailyReportSnglPDF", "GetDailyReportSnglZbsXML", "GetDursFailedTransactionsReportZbsXML", "GetFailedTransactionsZbsXML", "GetFailedTransactionsCAMT", "GetFailedTransactionsCAMT_001_08", "GetFailedSddTransactionsPAIN", "GetFailedSddTransactionsPAIN_001_10", "ExistsPartReport", "GetPartReportTKDIS", "GetPartReportTKIZP", "GetPartReportXML", "GetPartReportCAMT", "GetPartReportCAMT_001_08", "GetPartReportPDF", "GetDursPartReportXML", "GetCashReportsList", "GetCashReportCAMT", "GetCashReportCAMT_001_08", "ExistsPDPReport", "ExistsPDPReportExt", "GetPDPReportXML", "GetPDPAdditionalReportXML", "ExistsPCPReport", "ExistsPCPReportExt", "GetPCPReportXML", "GetKPKReportTXT", "GetJFPClaimReports", "GetJFPClaimReportXML", "ValidateBank", "GetFixedAssets", "GetFixedAsset", "SendIclInvoice", "CommitInvoice", "GetInvoicesDelivery", "GetRecipientsChanges", "GetRecipientChangeDocument", "GetReceivedInvoices", "GetReceivedInvoice", "ConvertReceivedInvoice", "ConfirmInvoiceDelivery", "GetIssuersChanges", "SentRecipientSubscription", "CommitRecipientSubscription", "SentRecipientEmailSubscriptions", "CommitRecipientEmailSubscriptions", "GetRecipientSubscritionsDelivery", "SentRecipientSubscriptionConfirmation", "CommitRecipientSubscriptionConfirmation", "GetAllPossibleRecipients", "GetAllProviders", "GetKPKReceivedInvoicesTXT", "GetKPKReceivedInvoice", "GetKPKInvoicesStatusChangesTXT", "GetFURSReceivedInvoices", "GetFURSInvoicesStatusChanges", "Logout"};
    const InterfaceDescriptor& d = get("IUJPnetB2B");
    QStringList names;
    for (const auto& op : d.operations) names << op.name;
    EXPECT_EQ(names, order);
    // Points into d.operations, so the registry must not change while the map is used. Were a name
    // repeated in the interface, the later operation would replace the earlier one here; the
    // ordered comparison above would report that.
    std::map<QString, const OperationDescriptor*> by_name;
    for (const auto& op : d.operations) by_name[op.name] = &op;
    // Counts the names in the groups. With no name listed twice, 87 at the end shows that no
    // operation was left out of the table.
    std::size_t total = 0;
    for (const Group& g : groups)
        for (const QString& name : g.operations) {
            ++total;
            SCOPED_TRACE(name.toStdString());
            // Stops before the next line, where operator[] on a missing name would insert a null
            // pointer and the reference would be taken through it.
            ASSERT_TRUE(by_name.count(name));
            const OperationDescriptor& op = *by_name[name];
            EXPECT_EQ(request_element(op), g.request);
            EXPECT_EQ(response_element(op), g.response);
            // One-way and a response element exclude each other: CommitPacket has no response and
            // must be one-way, SendPacket answers with PacketStatus and must not be.
            EXPECT_EQ(op.one_way, g.response.isEmpty());
            // The single parameter is the whole request message, named like its type, so Login
            // gives "Login:Login".
            EXPECT_EQ(parameter_text(op.parameters), g.request + ":" + g.request);
        }
    EXPECT_EQ(total, 87u);
}

TEST_F(OutsideInterfaces, DocumentExchangeOperations) {
    struct Case {
        QString name, parameters, result;
    };
    const Case cases[] = {
        {"receiveDocument", "guid docid:int", "text"},
        {"findELocations", "guid filter", "text"},
        {"getDocumentTypeAndFormat", "guid docB64Encoded", "text"},
        {"eHrambaGetAccounts", "guid", "text"},
        {"getDocumentMetaData", "guid docId:int", "text"},
        {"eHrambaGetDocumentList", "guid accountName filterXML", "text"},
        {"getELocation", "guid eLocationId taxIdFrom dotName dofName", "text"},
        {"getMyRoles", "guid", "text"},
        {"getELocationByELocationId", "guid eLocationId", "text"},
        {"getStatusByMsgId", "guid msgId:int", "int"},
        {"eHrambaReceiveDocument", "guid docid:int", "text"},
        {"logout", "guid", "none"},
        {"changePassword", "guid oldPassword newPassword", "text"},
        {"receiveDocumentCommit", "guid docid:int isArchived:boolean", "text"},
        {"getDocumentListUnaccepted", "guid taxNumber filterXML", "text"},
        {"getPhysicalAddress", "guid eLocation", "text"},
        {"isCompanyEDIEnabledExt", "guid taxIdFrom dotName taxIdTo", "text"},
        {"isCompanyEDIEnabledExtDetailed", "guid taxIdFrom dotName taxIdTo", "text"},
        {"transformDocumentByType", "guid eAddress docB64Encoded docType docFormatIn docFormatOut", "text"},
        {"login", "userName password", "text"},
        {"setDocumentDescription", "guid docId:int intDescription", "none"},
        {"getCompanyList", "guid filterAll", "text"},
        {"sendDocument", "guid isArchived:boolean", "text"},
        {"setDocumentState", "guid docId:int intState:int", "none"},
        {"isUserEDIEnabled", "userName password TaxId", "int"},
        {"transformPack", "guid transformFrom transformTo", "text"},
        {"getDocumentList", "guid taxNumber filterXML", "text"},
        {"getMyRolesByApp", "guid applicationName", "text"},
        {"version", "", "text"},
        {"transformDocument", "guid eAddress docB64Encoded docFormatOut", "text"},
        {"echo", "s", "text"},
        {"isCompanyEDIEnabled", "guid taxId", "text"},
        {"eHrambaSetDocument", "guid accountName archiveData", "text"},
    };
    const InterfaceDescriptor& d = get("EStoritve");
    // The loop below pairs both lists by index, which also checks the order; different lengths
    // must stop the test before an index runs past the end.
    ASSERT_EQ(d.operations.size(), std::size(cases));
    // These four have no guid in front; the other 29 must have it as their first parameter.
    const QStringList without_guid = {"login", "isUserEDIEnabled", "version", "echo"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const OperationDescriptor& op = d.operations[i];
        const Case& c = cases[i];
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(op.name, c.name);
        EXPECT_EQ(parameter_text(op.parameters), c.parameters);
        EXPECT_EQ(type_text(op.result_type), c.result);
        // The result element is the operation name with Return added, as in loginReturn.
        // Operations without a result, such as logout, must leave it empty.
        EXPECT_EQ(op.result_element, c.result == "none" ? QString() : c.name + "Return");
        // version has no parameters at all, so the list is tested for emptiness before front() is
        // read.
        EXPECT_EQ(!op.parameters.empty() && op.parameters.front().name == "guid", !without_guid.contains(c.name));
        // Having no result does not make an operation one-way: logout returns nothing and must
        // still have the mark unset.
        EXPECT_FALSE(op.one_way);
    }
}

TEST_F(OutsideInterfaces, ClientOperations) {
    struct Case {
        // An empty request or response stands for the usual name: the operation itself, and the
        // operation with Response added. The names are written out only for estoritveSoap, where
        // the response follows the request element: preberiPodjetjePrijava gives
        // preberiPodjetjePrijavaResponse.
        QString interface_name, operation, request, response, parameters, result, result_element;
    };
    const QString none;
    // Where the result has an element of its own, it is the operation with Result added, as in
    // GetInvoiceResult. For estoritveSoap, parameter and result are whole messages and the result
    // element is empty; the two urn interfaces leave it empty too. In PrenosPaketa, ARez is an
    // in-out parameter, so an operation with result none still hands something back.
    const Case cases[] = {
        {"IIncomingInvoice", "GetServiceDetails", "", "", "", "text", "GetServiceDetailsResult"},
        {"IIncomingInvoice", "GetInvoiceList", "", "", "Status:int", "ArrayOflong", "GetInvoiceListResult"},
        {"IIncomingInvoice", "EditInvoice", "", "", "Invoice:TInvoice", "TOperationResult", "EditInvoiceResult"},
        {"IIncomingInvoice", "ChangeInvoiceStatus", "", "", "DocumentID:long Status:int", "TOperationResult",
         "ChangeInvoiceStatusResult"},
        {"IIncomingInvoice", "GetInvoice", "", "", "DocumentID:long ClassificationNumber", "TInvoice",
         "GetInvoiceResult"},
        {"IIncomingInvoice", "SendInvoice", "", "", "Invoice:TInvoice ClassificationNumber", "TOperationResult",
         "SendInvoiceResult"},
        {"TMerkoServiceSoap", "GetInvoiceList", "", "", "securityToken", "TResponse", "GetInvoiceListResult"},
        {"TMerkoServiceSoap", "GetInvoiceData", "", "", "securityToken invoiceId:long", "TResponse",
         "GetInvoiceDataResult"},
        {"TMerkoServiceSoap", "GetInvoiceFile", "", "", "securityToken invoiceId:long", "TResponse",
         "GetInvoiceFileResult"},
        {"TMerkoServiceSoap", "ChangeInvoiceStatus", "", "",
         "securityToken invoiceId:long status paymentDate:dateTime", "TResponse", "ChangeInvoiceStatusResult"},
        {"BisnodeWebServiceSoap", "GetData_PodjetjeOsnovno", "", "", "sMSorDS", "text", "GetData_PodjetjeOsnovnoResult"},
        {"BisnodeWebServiceSoap", "GetData_PodjetjeReport", "", "", "sMSorDS", "text", "GetData_PodjetjeReportResult"},
        {"BisnodeWebServiceSoap", "GetData_PodjetjePodruznica", "", "", "sMS", "text",
         "GetData_PodjetjePodruznicaResult"},
        {"BisnodeWebServiceSoap", "GetData_PodjetjaPosebneDS", "", "", "", "text", "GetData_PodjetjaPosebneDSResult"},
        {"estoritveSoap", "prijavaUporabnika", "prijavaUporabnika", "prijavaUporabnikaResponse",
         "prijavaUporabnika:prijavaUporabnika", "prijavaUporabnikaResponse", ""},
        {"estoritveSoap", "preberiPodjetje", "preberiPodjetjePrijava", "preberiPodjetjePrijavaResponse",
         "preberiPodjetjePrijava:preberiPodjetjePrijava", "preberiPodjetjePrijavaResponse", ""},
        {"estoritveSoap", "preberiPodjetje", "preberiPodjetje", "preberiPodjetjeResponse",
         "preberiPodjetje:preberiPodjetje", "preberiPodjetjeResponse", ""},
        {"estoritveSoap", "preberiZgodovino", "preberiZgodovino", "preberiZgodovinoResponse",
         "preberiZgodovino:preberiZgodovino", "preberiZgodovinoResponse", ""},
        {"IMRKPrenos", "PrenosPaketa", "", "", "AIDPaket AIme_Datoteke ADataPaket:anyType AOdpakiraj:boolean var ARez",
         "none", ""},
        {"IMerkoUpload", "UploadFile", "", "",
         "AGeslo AFileName AFileData:base64Binary AMailFrom AMailTo AMailVsebina", "boolean", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.interface_name + " " + c.operation + " " + c.request).toStdString());
        QString error;
        // The request element chooses between operations of one name: without it, preberiPodjetje
        // would be ambiguous and give a null pointer with an error.
        const OperationDescriptor* op = r_.find_operation(c.interface_name, c.operation, error, c.request);
        ASSERT_NE(op, nullptr) << error.toStdString();
        EXPECT_EQ(request_element(*op), c.request.isEmpty() ? c.operation : c.request);
        EXPECT_EQ(response_element(*op), c.response.isEmpty() ? c.operation + "Response" : c.response);
        EXPECT_EQ(parameter_text(op->parameters), c.parameters);
        EXPECT_EQ(type_text(op->result_type), c.result);
        EXPECT_EQ(op->result_element, c.result_element);
    }

    // Interface order of the lists the table above samples.
    const std::pair<QString, QStringList> orders[] = {
        {"ServiceOpalSoap",
         {"test", "listRoot", "listRootPRN", "listRootIZD", "listRootOST", "listRootPOG", "listFolder",
          "listDocumentsInWorkflowStep", "listFolderHSP", "listDocument", "listDocumentBIZ", "markIR", "markERP",
          "markERP2", "listParam", "listBankNote", "getOpal", "markOpal", "setOpal"}},
        {"BisnodeWebServiceSoap",
         {"GetData_PodjetjeOsnovno", "GetData_PodjetjeTRR", "GetData_PodjetjeBlokadeTRR",
          "GetData_PodjetjeOsebeZastopniki", "GetData_PodjetjeOsebeVodstvo", "GetData_PodjetjeSemafor",
          "GetData_PodjetjeFailureScore", "GetData_PodjetjeUradneObjave", "GetData_PodjetjePaymentIndex",
          "GetData_PodjetjeCreditRating", "GetData_PodjetjePaymentIndexHistory", "GetData_PodjetjeMreza",
          "GetData_PodjetjeLastniskaStruktura", "GetData_PodjetjeReport", "GetData_PodjetjePodruznica",
          "GetData_PodjetjaOsnovno", "GetData_PodjetjaPosebneDS", "GetSifrant_StatusVracanja"}},
        {"IIncomingInvoice",
         {"GetServiceDetails", "GetInvoiceList", "EditInvoice", "ChangeInvoiceStatus", "GetInvoice", "SendInvoice"}},
        {"estoritveSoap", {"prijavaUporabnika", "preberiPodjetje", "preberiPodjetje", "preberiZgodovino"}},
    };
    // The two entries of preberiPodjetje stay separate operations, so the name must appear twice
    // in the list of estoritveSoap.
    for (const auto& [name, expected] : orders) {
        QStringList names;
        for (const auto& op : get(name).operations) names << op.name;
        EXPECT_EQ(names, expected) << name.toStdString();
    }
    // In this interface the whole answer is one message: the result type is the response element
    // itself, so getOpal gives getOpalResponse for both.
    for (const auto& op : get("ServiceOpalSoap").operations) {
        EXPECT_EQ(response_element(op), op.name + "Response");
        EXPECT_EQ(op.result_type, op.name + "Response");
    }
}

TEST_F(OutsideInterfaces, MessageTypesAndRenames) {
    // The host stands here with its parts reversed: iincominginvoice.test becomes
    // test.iincominginvoice. Expansion has to produce this form as well as the plain one.
    const QString contracts = "http://schemas.datacontract.org/2004/07/test.iincominginvoice.bc.invoiceServices";
    // A fixed namespace with no host in it, used for the plain lists ArrayOfstring and
    // ArrayOflong.
    const QString arrays = "http://schemas.microsoft.com/2003/10/Serialization/Arrays";
    struct Case {
        QString interface_name, class_name, element, ns;  // element empty: not registered
    };
    // A class name may carry a 2 or a leading T that the element lacks: TInvoice2 is sent as
    // TInvoice, and TResponse of TMerkoServiceSoap as Response. TInvoice2 and TInvoice are
    // separate types that lead to the same element. Cases with an empty element check the
    // opposite, that a name such as LoginBody has no message type, though LogoutResponseBody has
    // one.
    const Case cases[] = {
        {"IUJPnetB2B", "Header", "Header", "http://iujpnetb2b.test/B2B/2009/05"},
        {"IUJPnetB2B", "B2BExpception", "B2BExpception", "http://iujpnetb2b.test/B2B/2009/05"},
        {"IUJPnetB2B", "TransQuery", "TransQuery", "http://iujpnetb2b.test/B2B/2009/05"},
        {"IUJPnetB2B", "SubscriptionsDelivery", "SubscriptionsDelivery", "http://iujpnetb2b.test/B2B/2009/05"},
        {"IUJPnetB2B", "PacketBody", "PacketBody", "http://iujpnetb2b.test/B2B/2009/05"},
        {"IUJPnetB2B", "ReportQueryBody", "ReportQueryBody", "http://iujpnetb2b.test/B2B/2009/05"},
        {"IUJPnetB2B", "CalendarQueryBody", "CalendarQueryBody", "http://iujpnetb2b.test/B2B/2009/05"},
        {"IUJPnetB2B", "LogoutResponseBody", "LogoutResponseBody", "http://iujpnetb2b.test/B2B/2009/05"},
        {"IUJPnetB2B", "LoginBody", "", ""},
        {"IUJPnetB2B", "EnvelopeBody", "", ""},
        {"IUJPnetB2B", "CalendarRequestBody", "", ""},
        {"IUJPnetB2B", "ArrayOfBankStatus", "ArrayOfBankStatus", "http://iujpnetb2b.test/B2B/2009/05"},
        {"IUJPnetB2B", "ConfirmationType", "ConfirmationType", "http://iujpnetb2b.test/B2B/2009/05"},
        {"EStoritve", "login", "", ""},
        {"ServiceOpalSoap", "listFolderHSP", "listFolderHSP", "maws"},
        {"ServiceOpalSoap", "setOpalResponse", "setOpalResponse", "maws"},
        {"ServiceOpalSoap", "opal", "opal", "maws"},
        {"ServiceOpalSoap", "ArrayOfOpal", "ArrayOfOpal", "maws"},
        {"ServiceOpalSoap", "documents", "documents", "maws"},
        {"IIncomingInvoice", "TInvoice2", "TInvoice", contracts},
        {"IIncomingInvoice", "TInvoice", "TInvoice", contracts},
        {"IIncomingInvoice", "TReviewersApprovers2", "TReviewersApprovers", contracts},
        {"IIncomingInvoice", "ArrayOfTOptionalData", "ArrayOfTOptionalData", contracts},
        {"IIncomingInvoice", "ArrayOfstring", "ArrayOfstring", arrays},
        {"IIncomingInvoice", "ArrayOflong", "ArrayOflong", arrays},
        {"TMerkoServiceSoap", "TResponse", "Response", "http://tmerkoservicesoap.test/Integrations/Merko/V1"},
        {"TMerkoServiceSoap", "TArrayOfInvoiceFile", "ArrayOfInvoiceFile",
         "http://tmerkoservicesoap.test/Integrations/Merko/V1"},
        {"BisnodeWebServiceSoap", "AuthHeader2", "AuthHeader", "http://bisnodewebservicesoap.test/BisnodeWebService"},
        {"estoritveSoap", "preberiPodjetjePrijava", "preberiPodjetjePrijava", "http://estoritvesoap.test/"},
        {"estoritveSoap", "preberiZgodovinoResponse", "preberiZgodovinoResponse", "http://estoritvesoap.test/"},
        {"IMRKPrenos", "PrenosPaketa", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.interface_name + " " + c.class_name).toStdString());
        const InterfaceDescriptor& d = get(c.interface_name);
        const MessageTypeDescriptor* t = find_type(d, c.class_name);
        if (c.element.isEmpty()) {
            EXPECT_EQ(t, nullptr);
            continue;
        }
        ASSERT_NE(t, nullptr);
        // An element left empty means that the class name is also the element name.
        EXPECT_EQ(t->element.isEmpty() ? t->class_name : t->element, c.element);
        EXPECT_EQ(type_namespace(d, *t), c.ns);
    }
    // Every wrapper element of the payments service is a message type.
    for (const auto& op : get("IUJPnetB2B").operations) {
        EXPECT_NE(find_type(get("IUJPnetB2B"), request_element(op)), nullptr) << op.name.toStdString();
        // One-way operations have no response element, so there is no type to look for.
        if (!op.one_way) {
            EXPECT_NE(find_type(get("IUJPnetB2B"), response_element(op)), nullptr) << op.name.toStdString();
        }
    }
    struct Fields {
        QString interface_name, class_name;
        QStringList fields;
    };
    const Fields fields[] = {
        {"estoritveSoap", "prijavaUporabnika", {"user", "geslo"}},
        {"estoritveSoap", "preberiPodjetjePrijava", {"user", "geslo", "maticna"}},
        {"estoritveSoap", "preberiPodjetje", {"maticna"}},
        {"estoritveSoap", "preberiZgodovino", {"user", "geslo"}},
        {"ServiceOpalSoap", "listDocumentsInWorkflowStep", {"username", "password", "companyVatNr", "wfStep"}},
        {"BisnodeWebServiceSoap", "AuthHeader2", {"Username", "Password", "SubUser"}},
    };
    for (const Fields& f : fields) {
        const MessageTypeDescriptor* t = find_type(get(f.interface_name), f.class_name);
        ASSERT_NE(t, nullptr) << f.class_name.toStdString();
        // The order of the fields counts too: user, geslo and maticna in another order would fail.
        EXPECT_EQ(t->fields, f.fields) << f.class_name.toStdString();
    }

    // property is the name in the class and element the name in the message, so Name_ is written
    // as Name. An empty type ties the rename to no single message type, and an empty property
    // names none: for ArrayOfBankStatus the list is the type itself.
    struct Rename {
        QString interface_name, type, property, element;
        // True where element names the entries of a list and not the list: each item of
        // InvoiceFileList is an InvoiceFile.
        bool items;
    };
    const Rename renames[] = {
        {"IUJPnetB2B", "", "Type_", "Type", false},
        {"IUJPnetB2B", "", "Name_", "Name", false},
        {"IUJPnetB2B", "", "Message_", "Message", false},
        {"IUJPnetB2B", "ArrayOfBankStatus", "", "BankStatus", true},
        {"IUJPnetB2B", "ArrayOfDetailStatus", "", "DetailStatus", true},
        {"ServiceOpalSoap", "opal", "name_", "name", false},
        {"ServiceOpalSoap", "getOpalResponse", "getOpalResult", "opal", true},
        {"IIncomingInvoice", "TReviewer2", "Name_", "Name", false},
        {"IIncomingInvoice", "TApprover2", "Name_", "Name", false},
        {"IIncomingInvoice", "TOptionalData2", "Name_", "Name", false},
        {"IIncomingInvoice", "TOperationResult2", "Message_", "Message", false},
        {"IIncomingInvoice", "ArrayOfTApprover", "Approvers", "TApprover", true},
        {"IIncomingInvoice", "ArrayOfTReviewer", "Reviewers", "TReviewer", true},
        {"IIncomingInvoice", "ArrayOfTOptionalData", "OptionalData", "TOptionalData", true},
        {"IIncomingInvoice", "ArrayOfTAttachment", "Attachments", "TAttachment", true},
        {"IIncomingInvoice", "ArrayOfTInvoiceLine", "InvoiceLines", "TInvoiceLine", true},
        {"IIncomingInvoice", "ArrayOfstring", "PurchaseOrders", "string", true},
        {"IIncomingInvoice", "ArrayOflong", "GetInvoiceListResult", "long", true},
        {"TMerkoServiceSoap", "TResponse", "DocumentIdList", "long", true},
        {"TMerkoServiceSoap", "TResponse", "InvoiceFileList", "InvoiceFile", true},
    };
    // Looks for one rename equal in all four parts. Only presence is checked: a further rename in
    // the descriptor would not fail here, while the loop after this one wants five interfaces to
    // have none.
    for (const Rename& e : renames) {
        bool found = false;
        for (const auto& x : get(e.interface_name).renames)
            found = found || (x.type == e.type && x.property == e.property && x.element == e.element && x.items == e.items);
        EXPECT_TRUE(found) << (e.interface_name + " " + e.type + "." + e.property).toStdString();
    }
    for (const char* name : {"EStoritve", "BisnodeWebServiceSoap", "estoritveSoap", "IMRKPrenos", "IMerkoUpload"})
        EXPECT_TRUE(get(name).renames.empty()) << name;
}

TEST_F(OutsideInterfaces, ClearErrors) {
    struct Case {
        QString interface_name, operation, request, error;
    };
    // Each row fails in another way: an unknown interface, an unknown operation, a name in the
    // wrong case, a name shared by two operations without a request element, and a request element
    // that belongs to another operation.
    const Case cases[] = {
        {"INiVmesnika", "Login", "", "Vmesnik INiVmesnika ni registriran."},
        {"IUJPnetB2B", "GetDailyReport", "", "Vmesnik IUJPnetB2B nima operacije GetDailyReport."},
        {"EStoritve", "Login", "", "Vmesnik EStoritve nima operacije Login."},  // names keep their case
        {"estoritveSoap", "preberiPodjetje", "",
         "Vmesnik estoritveSoap ima več operacij preberiPodjetje: navedite element zahteve."},
        {"estoritveSoap", "preberiPodjetje", "prijavaUporabnika",
         "Vmesnik estoritveSoap nima operacije preberiPodjetje z zahtevo prijavaUporabnika."},
    };
    for (const Case& c : cases) {
        // prej is a mark: a failed call must leave the action as it was and write only the error.
        QString action = "prej", error;
        EXPECT_FALSE(r_.soap_action(c.interface_name, c.operation, action, error, c.request));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(action, "prej");
        // Emptied, so that the same text below must come from find_operation() and not remain from
        // the call before.
        error.clear();
        EXPECT_EQ(r_.find_operation(c.interface_name, c.operation, error, c.request), nullptr);
        EXPECT_EQ(error, c.error);
    }

    // Hosts and endpoints are settings with no value of their own.
    ASSERT_TRUE(registry_delete_key(RegistryRoot::LocalMachine, "Software\\Zeter\\WebServices\\IUJPnetB2B"));
    QString value, error;
    // The deleted key held the host that SetUp wrote. The payments namespace and action both
    // contain it, so this call and the next must fail with the same text.
    EXPECT_FALSE(r_.soap_action("IUJPnetB2B", "Login", value, error));
    EXPECT_EQ(error, "Gostitelj storitve IUJPnetB2B ni nastavljen.");
    EXPECT_FALSE(r_.resolved_namespace("IUJPnetB2B", value, error));
    EXPECT_EQ(error, "Gostitelj storitve IUJPnetB2B ni nastavljen.");
    // This interface loses its host too, but its action is built on a urn without a host and still
    // comes out; only the endpoint, which has no default, is missing.
    ASSERT_TRUE(registry_delete_key(RegistryRoot::LocalMachine, "Software\\Zeter\\WebServices\\IMerkoUpload"));
    EXPECT_TRUE(r_.soap_action("IMerkoUpload", "UploadFile", value, error));  // needs no host
    EXPECT_FALSE(r_.endpoint("IMerkoUpload", value, error));
    EXPECT_EQ(error, "Naslov storitve IMerkoUpload ni nastavljen.");
    // The value has a space at each end, and the endpoint must come back without them.
    set_address("IMerkoUpload", "Endpoint", " https://upload.test/soap/IMerkoUpload ");
    ASSERT_TRUE(r_.endpoint("IMerkoUpload", value, error));
    EXPECT_EQ(value, "https://upload.test/soap/IMerkoUpload");
    // An unknown name gives the registry's error, not the one about a missing address, although no
    // address is set for it either.
    EXPECT_FALSE(r_.endpoint("INiVmesnika", value, error));
    EXPECT_EQ(error, "Vmesnik INiVmesnika ni registriran.");
}

TEST_F(OutsideInterfaces, NamesRegisteredTwiceAreRefused) {
    // A second registration into the same registry must fail as a whole and leave the first
    // untouched: same names, same order, and 87 payments operations, not 174.
    EXPECT_FALSE(register_outside_interfaces(r_));
    EXPECT_EQ(r_.interface_names(), kInterfaces);
    EXPECT_EQ(get("IUJPnetB2B").operations.size(), 87u);

    InterfaceDescriptor d;
    d.name = "iujpnetb2b";  // names compare without case
    EXPECT_FALSE(r_.register_interface(d));
    d.name = "IDve";
    // Two operations of one name need different request elements to be told apart; with none
    // given, the interface is refused.
    d.operations = {OperationDescriptor{.name = "A"}, OperationDescriptor{.name = "A"}};
    EXPECT_FALSE(r_.register_interface(d));
    // With X and Y the operations are distinct, so the next refusal comes from the class name T
    // registered twice, although the elements differ.
    d.operations = {OperationDescriptor{.name = "A", .request_element = "X"},
                    OperationDescriptor{.name = "A", .request_element = "Y"}};
    d.message_types = {{"T", "", "", {}}, {"T", "U", "", {}}};
    EXPECT_FALSE(r_.register_interface(d));
    // With one T left the interface is accepted, which also confirms that the two operations named
    // A were not the cause before. The earlier refusals must have left no entry named IDve behind,
    // or this call would be turned down as a repeat.
    d.message_types.pop_back();
    EXPECT_TRUE(r_.register_interface(d));
    EXPECT_FALSE(r_.find_interface("IDve") == nullptr);
}

TEST(OutsideInterfacesAtStart, RegisteredWithTheModules) {
    test::TempSettings settings;
    // Fills the process-wide registry, unlike r_ above. The test expects the exact list, so it
    // holds only while nothing else in the process registers interfaces there.
    register_webservices();
    QStringList expected = {"IDM_Data", "IDMLogin"};
    expected += kInterfaces;
    EXPECT_EQ(invocation_registry().interface_names(), expected);
}

}  // namespace
}  // namespace zeter::webservices
