#pragma once
// The two "who is in the programs" commands of the main form: the connections to the
// companies' data (or attachments) databases, and those to the companies database and
// the shared database, listed in a window.

#include <QChar>

class QWidget;

namespace zeter {

class ListWindow;

namespace db {
class Dataset;
}

// Kind 'P': the attachments databases, else the data databases of the register's
// companies (SIFRA, NAZIV). Returns the number of connections found; with any, the list
// is shown in a window (handed back through shown). Databases that could not be
// examined are named in the window, or in the message when nothing was found.
int report_company_attachments(const db::Dataset& companies, QChar kind, bool show_messages, QWidget* parent,
                               ListWindow** shown = nullptr);

// Kind 'F' (companies database), 'S' (shared database) or '*' (both).
int report_register_attachments(QChar kind, bool show_messages, QWidget* parent, ListWindow** shown = nullptr);

}  // namespace zeter
