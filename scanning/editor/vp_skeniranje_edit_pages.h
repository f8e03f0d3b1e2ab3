#pragma once
// Tvf_skeniranje_edit_pages "Urejanje strani": the pages of one stored document as
// thumbnails; dragging a thumbnail moves the page, "Briši stran" deletes the selected one.
// Each change is stored at once (PageEditorDocument); the right side shows the selected
// page.

#include "forms/base/vf_prazna_cel.h"
#include "scanning/editor/page_editor_document.h"

#include <QListWidget>

#include <functional>

class QAction;
class QLabel;
class QPushButton;
class QSplitter;

namespace zeter::scanning {

// The thumbnail strip: internal drags only, the insert position marked by a red dotted
// line 2 pixels wide.
class PageThumbList : public QListWidget {
    Q_OBJECT
public:
    explicit PageThumbList(QWidget* parent = nullptr);
    int insert_position() const { return fDragInsertPos; }
    // The thumbnail index a page dropped at the point would land on (0..count()).
    int insert_position_at(const QPoint& point) const;

signals:
    // The selected thumbnail was dropped to land at the index (0..count()).
    void page_dropped(int from, int to);

protected:
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int fDragInsertPos = -1;
};

class Tvf_skeniranje_edit_pages : public Tvf_prazna_cel {
    Q_OBJECT
public:
    explicit Tvf_skeniranje_edit_pages(QWidget* parent = nullptr);

    int IdDok = 0;
    bool EditPdf = false;
    // AskPdfPassword; replaceable for tests.
    PdfPasswordPrompt ask_pdf_password;

    void FormShow() override;
    void ShowModal();

    PageEditorDocument& document() { return doc_; }
    PageThumbList* thumbs() const { return imThumbs; }
    QAction* delete_action() const { return actBrisiStran; }
    bool PremikStrani() const { return doc_.pages_moved(); }
    bool BrisanjeStrani() const { return doc_.pages_deleted(); }

    // The drop of a thumbnail: the page moves from one index to land at another.
    void move_page(int from, int to);
    void actBrisiStranExecute();

private:
    void fill_thumbs();
    void select_page(int index);
    void update_actions();

    PageEditorDocument doc_;
    PageThumbList* imThumbs = nullptr;
    QLabel* page_view_ = nullptr;
    QSplitter* cxSplitter1 = nullptr;
    QAction* actBrisiStran = nullptr;
    QAction* actIzhod = nullptr;
    bool loaded_ = false;
};

// Opens the editor for the document; true when pages were moved or deleted.
bool edit_document_pages(int id_dok, bool pdf_mode);


}  // namespace zeter::scanning
