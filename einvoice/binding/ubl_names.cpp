// The name tables of the UBL binding and the fields of its two roots.

#include "einvoice/binding/ubl_binding.h"

#include <utility>

namespace zeter::einvoice {

// Supplies the fixed vocabulary of the binding: which local names count as values, which as nodes,
// and which fields each root offers. The two name tables serve the sorting of child elements,
// while the field records are handed by address to the root constructors, which keep only the
// pointer. Each table is a function-local static, built on the first call and then shared
// read-only, so the returned references stay valid and no start-up order matters. The entries are
// views of string literals and own no text.
const std::vector<std::string_view>& ubl_basic_names() {
    static const std::vector<std::string_view> names = {
        "UBLVersionID", "CustomizationID", "ProfileID", "ID", "UUID", "IssueDate", "IssueTime", "DueDate",
        "TaxPointDate", "InvoiceTypeCode", "CreditNoteTypeCode", "Note", "DocumentCurrencyCode", "TaxCurrencyCode",
        "BuyerReference", "DocumentTypeCode", "DocumentType", "Description", "EmbeddedDocumentBinaryObject",
        "PaymentMeansCode", "PaymentDueDate", "PaymentID", "InstructionID", "Amount", "Percentage", "BaseAmount",
        "ChargeIndicator", "AllowanceChargeReasonCode", "AllowanceChargeReason", "TaxAmount", "TaxableAmount",
        "Percent", "TaxExemptionReasonCode", "TaxExemptionReason", "LineExtensionAmount", "TaxExclusiveAmount",
        "TaxInclusiveAmount", "AllowanceTotalAmount", "ChargeTotalAmount", "PrepaidAmount", "PayableRoundingAmount",
        "PayableAmount", "InvoicedQuantity", "CreditedQuantity", "AccountingCostCode", "AccountingCost",
        "FreeOfChargeIndicator", "Name", "PackQuantity", "PackSizeNumeric", "PriceAmount", "BaseQuantity",
        "StreetName", "AdditionalStreetName", "CityName", "PostalZone", "CountrySubentity", "IdentificationCode",
        "CompanyID", "RegistrationName", "CompanyLegalForm", "EndpointID", "CopyIndicator", "ActualDeliveryDate",
        "InstructionNote", "ItemClassificationCode", "DocumentDescription", "StartDate", "EndDate", "Telephone",
        "ElectronicMail", "URI", "PriceTypeCode", "OrderLineReference",
    };
    return names;
}

// OrderLineReference stands in this table and in the basic one, so a name alone does not settle
// the kind of a child; its namespace decides which table applies.
const std::vector<std::string_view>& ubl_aggregate_names() {
    static const std::vector<std::string_view> names = {
        "AccountingSupplierParty", "AccountingCustomerParty", "Party", "PartyIdentification", "PartyName",
        "PostalAddress", "Country", "PartyTaxScheme", "TaxScheme", "PartyLegalEntity", "Contact", "Delivery",
        "DeliveryLocation", "DeliveryAddress", "PaymentMeans", "PayeeFinancialAccount", "FinancialInstitutionBranch",
        "PaymentTerms", "AllowanceCharge", "TaxTotal", "TaxSubtotal", "TaxCategory", "LegalMonetaryTotal",
        "AdditionalDocumentReference", "Attachment", "InvoiceLine", "CreditNoteLine", "Item", "ClassifiedTaxCategory",
        "Price", "PriceExtension", "OrderLineReference", "InvoicePeriod", "CommodityClassification",
        "AdditionalItemProperty", "SellerContact", "BillingReference", "InvoiceDocumentReference", "OrderReference",
        "ContractDocumentReference", "ProjectReference", "DespatchDocumentReference", "ReceiptDocumentReference",
        "OriginCountry", "StandardItemIdentification", "SellersItemIdentification", "BuyersItemIdentification",
        "TaxRepresentativeParty", "PayeeParty", "CardAccount", "PaymentMandate",
    };
    return names;
}

namespace {

// The two roots share their aggregates and collections; the line collection is named
// after the root.
UblRootFields root_fields(std::string_view element, UblSchema schema,
                          std::vector<std::string_view> texts, std::string_view line) {
    // The values follow the member order of UblRootFields. The nodes and the lists have the same
    // type, so swapping them would still compile. The line name goes in twice: as the seventh
    // collection, so that List accepts it, and as the separate line member. An "InvoiceLine"
    // argument thus makes List("InvoiceLine") valid on an invoice only.
    return {element,
            schema,
            std::move(texts),
            {"AccountingSupplierParty", "AccountingCustomerParty", "LegalMonetaryTotal"},
            {"AdditionalDocumentReference", "Delivery", "PaymentMeans", "PaymentTerms", "AllowanceCharge", "TaxTotal",
             line},
            line};
}

}  // namespace

// Must return the same long-lived object on each call, since every TXMLUBLInvoice, even a
// default-constructed one, stores its address.
const UblRootFields& ubl_invoice_fields() {
    static const UblRootFields fields = root_fields(
        "Invoice", UblSchema::Invoice,
        {"UBLVersionID", "CustomizationID", "ProfileID", "ID", "IssueDate", "IssueTime", "CopyIndicator", "DueDate",
         "InvoiceTypeCode", "Note", "DocumentCurrencyCode", "TaxCurrencyCode", "BuyerReference"},
        "InvoiceLine");
    return fields;
}

const UblRootFields& ubl_credit_note_fields() {
    // Twelve text fields against the invoice's thirteen: CreditNoteTypeCode replaces
    // InvoiceTypeCode, and DueDate is left out, so asking a credit note for DueDate is an unknown
    // member although the basic table lists that name.
    static const UblRootFields fields = root_fields(
        "CreditNote", UblSchema::CreditNote,
        {"UBLVersionID", "CustomizationID", "ProfileID", "ID", "IssueDate", "IssueTime", "CopyIndicator",
         "CreditNoteTypeCode", "Note", "DocumentCurrencyCode", "TaxCurrencyCode", "BuyerReference"},
        "CreditNoteLine");
    return fields;
}

}  // namespace zeter::einvoice
