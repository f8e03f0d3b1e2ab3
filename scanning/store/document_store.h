#pragma once
// The store of scanned documents in the company's documents database: the connection
// it works on, document identifiers, maxima and page counts, the classification flags
// of a document and the store's activity log. Every statement runs on
// documents_connection (empty: the current company database).

#include <QString>

namespace zeter::scanning {

// The name of the documents connection; empty means the default connection.
const QString& documents_connection();
void set_documents_connection(const QString& name);
// Takes the attachments connection's name while that connection is open.
void refresh_documents_connection_name();
// The same rule for a caller's variable: it keeps its value without an attachments connection.
void documents_connection_name(QString& name);

// Running order of new documents (ZAPOREDNA): the last number handed out.
int running_order_counter();
void set_running_order_counter(int value);
// Pages of the last stored document.
int last_document_page_count();
void set_last_document_page_count(int count);

// "select max(column) as MAX_NUM from table [where]"; 0 for an empty table. A failure
// gives -1 with the reason in *error.
qint64 max_field_value(const QString& table, const QString& column, const QString& connection_name = {},
                       const QString& where = {}, QString* error = nullptr);
// The identifier for a new DOKUMENT row: the generator's next value while it lies within
// candidate..candidate+10, else the candidate (the generator is set to it). 0 on failure.
int next_document_id(int candidate, const QString& connection_name = {}, QString* error = nullptr);
// candidate = max(ID_DOK) + 1, then next_document_id.
int new_document_id(const QString& connection_name = {}, QString* error = nullptr);
// Rows of DOKUMENT_VSEBINA of the document; 0 for ID 0.
int document_content_count(int id_dok, const QString& connection_name = {});

// One SKEN_LOGDAT row. An empty program is the current file-set name, else the program
// code; an empty sub-task is the chosen menu item; an empty long text takes a note of
// more than 80 characters. False with the reason in *error. connection_name: empty for
// documents_connection.
bool write_scan_log(const QString& program, const QString& note, int saved_documents, int saved_pages,
                    const QString& task, const QString& sub_task, int id_dok, const QString& barcode, int folder,
                    const QString& long_text, QString* error = nullptr, const QString& connection_name = {});

// The folder half of the classification: the folder's name, else its code with at least
// two digits; with count_only the number of SKEN_POSTA rows. Empty without a row.
QString scan_mail_folder_name(int id_dok, bool count_only = false, const QString& connection_name = {},
                              QString* error = nullptr);
// The link half: the program of the first link (by barcode, else by ID). With a barcode
// every link of it is moved to id_dok first (older ones dropped when there are several).
QString relink_barcode_links(int id_dok, const QString& barcode, bool count_only = false,
                             const QString& connection_name = {}, QString* error = nullptr);
// Recomputes RAZPOREJEN, SHRANJEN and VEZA_MAPA: 0 neither, 1 in a folder, 2 linked,
// 3 both; -1 when it failed (the flags stay as they were).
int update_document_classification_ex(int id_dok, const QString& barcode, QString* link_text, QString* folder_text,
                                      QString* error = nullptr);
int update_document_classification(int id_dok, const QString& barcode, QString* error = nullptr);
int classify_document(int id_dok, const QString& barcode, QString* error = nullptr);

bool is_pdf_file(const QString& file_name);
// The chosen menu item belongs to the personnel menu ("K" first).
bool personnel_menu_selected();

// File names of pages and links: longer than 80 characters, the first 75 and the extension.
QString document_file_name(const QString& name);
// The program code written into IME_PROGRAMA by default.
QString current_program_code();
// Workstation and user columns (20 characters each).
QString store_user();
QString store_station();

}  // namespace zeter::scanning
