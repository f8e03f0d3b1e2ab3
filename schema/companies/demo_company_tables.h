#pragma once
// The tables of a demo company's databases. The data database holds the tables this
// program reads in a company database (program parameters, the activity log, the users)
// and a handful of the suite's business tables (countries, partners, articles, invoices
// with their lines), the posting symbols and the code lists' own tables (saved filters and
// searches, postal codes, contact persons, the code-change trace), which this program
// defines nowhere else; the attachments and the documents databases hold the document store.
// A subsystem that reads more tables of a company adds their definitions and demo rows here.

namespace zeter {

struct TDatoteke;

void define_demo_company_tables(TDatoteke& defs);
void define_demo_document_tables(TDatoteke& defs);

}  // namespace zeter
