#pragma once
// The viewer's commands on documents and their files, attached to a frame in one call.
// The dialogs and the page editor they open are replaceable, so tests can play them.

#include <QString>
#include <QStringList>

#include <functional>

namespace zeter::scanning {

class TfrmSkenOgled2;

struct DocumentCommandDialogs {
    // The save dialog "Shrani datoteko" in folder with name; the chosen path, empty when
    // cancelled.
    std::function<QString(const QString& title, const QString& folder, const QString& name)> save_file;
    // The open dialog of "Dodaj datoteko": existing files, empty when cancelled.
    std::function<QStringList(const QString& title, const QString& filter)> open_files;
    // The page editor for the document; true when it changed the pages.
    std::function<bool(int id_dok, bool pdf_mode)> edit_pages;
    // The whole document of the frame as one PDF file; empty (shown) when none was made.
    std::function<QString(TfrmSkenOgled2& frame)> document_pdf;
};

// The dialogs in use; an empty member uses the real one.
DocumentCommandDialogs& document_command_dialogs();

// Every document, file and link command of the frame.
void wire_document_commands(TfrmSkenOgled2& frame);

}  // namespace zeter::scanning
