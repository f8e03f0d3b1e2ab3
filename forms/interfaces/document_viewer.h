#pragma once
// The scanned-document viewer as the hosts above the scanning library reach it (the grid
// preview): the viewer frame placed in a pane, the separate document window "Ogled
// dokumenta", the flag telling whether that window is on screen, and the documents linked
// to a program record. The scanning library fills the point at start-up; while it is empty
// the hosts answer "not available".

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace zeter::db {
class Dataset;
}
namespace zeter::memdata {
class MemDataset;
}

namespace zeter {

// How PripraviPrikaz fills the document list.
struct DocumentListOptions {
    QStringList columns;            // the columns shown; empty: every column of the dataset
    bool group_by_folders = false;
    bool best_fit = false;
    bool unclassified = false;      // the list of unclassified documents
    bool quiet = false;             // no messages while filling
    bool collapse_folders = false;
};

// TfrmSkenOgled2 as its hosts see it. The frame is a widget (widget()) owned by the parent
// it was made for; deleting that widget ends the frame.
class DocumentViewerFrame {
public:
    virtual ~DocumentViewerFrame() = default;
    virtual QWidget* widget() = 0;
    // vFocusObj: the host's control that keeps the focus while documents are shown.
    virtual void set_focus_control(QWidget* control) = 0;
    // NeNalagajPreview: page previews are not loaded until asked.
    virtual void set_defer_previews(bool defer) = 0;
    // PripraviPrikaz: the document list from the dataset (copied; the caller may free it
    // afterwards), the first document shown.
    virtual void prepare_display(db::Dataset& documents, const DocumentListOptions& options) = 0;
    // FTblBAR: the frame's own table of documents, which load_linked_documents fills.
    virtual memdata::MemDataset& own_documents() = 0;
    // The number of columns of the frame's document list (tvDok).
    virtual int document_list_column_count() const = 0;
};

// Tvf_view_sken: the separate window holding one frame, shown without being modal. The
// window is owned by the owner it was made for; deleting widget() closes and ends it.
class DocumentViewerWindow {
public:
    virtual ~DocumentViewerWindow() = default;
    virtual QWidget* widget() = 0;
    virtual DocumentViewerFrame& frame() = 0;
};

// The parameters of load_linked_documents, in the order the callers give them.
struct LinkedDocumentsRequest {
    int record_id = 0;              // for the general ledger the posting id ID_KNJIZBA
    QString program;
    QString number;
    int year = 0;
    QString document_type;
    int currency = 0;
    bool posting_link = false;      // read the posting's link
    QString barcode;
    bool compensation = false;
    bool program_folders = false;
};

struct DocumentViewerPoint {
    std::function<DocumentViewerFrame*(QWidget* parent)> create_frame;
    std::function<DocumentViewerWindow*(QWidget* owner)> create_window;
    // document_viewer_shown: true while a Tvf_view_sken window is shown.
    std::function<bool()> window_shown;
    // Fills table (made anew) with the documents linked to the record; false on an error,
    // which the point has shown.
    std::function<bool(const LinkedDocumentsRequest& request, memdata::MemDataset& table)> load_linked_documents;
};

DocumentViewerPoint& document_viewer();
bool document_viewer_available();  // create_frame and create_window are filled
// The text shown when the point is empty.
QString document_viewer_missing_text();

}  // namespace zeter
