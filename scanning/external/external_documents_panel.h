#pragma once
// wbExtDocPnl, the viewer's external-documents panel: the list memExt (DATUM, URL, OPIS)
// in the grid gridDokExt, and the focused link shown beside it by its kind: images in
// ExtDocImg, PDF files in a PDF view made on first use, other files in the browser view
// wbExtDoc. Web addresses and, with IsExternalWebBrowser, every link go to the desktop's
// default program (this system has no web browser view). No host of this program turns
// the panel on; the viewer frame keeps it hidden.

#include "core/memdata/mem_dataset.h"
#include "scanning/external/external_documents.h"

#include <QColor>
#include <QImage>
#include <QWidget>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QTableView;
class QTextBrowser;

namespace zeter {
class DatasetTableModel;
}

namespace zeter::scanning {

class PdfPageView;

class ExternalDocumentsPanel : public QWidget {
    Q_OBJECT
public:
    explicit ExternalDocumentsPanel(QWidget* parent = nullptr);
    ~ExternalDocumentsPanel() override;

    memdata::MemDataset memExt{QStringLiteral("memExt")};
    bool IsExternalOnDemand = false;    // a link shows only when asked (Enter or a double click)
    bool IsExternalWebBrowser = false;  // every link goes to the default program
    bool ExternalDocIsEmpty = true;

    // Shows a link; an empty one is the focused row's URL.
    void ExternalDocNavigate(const QString& ALink = {});
    // Empties and hides the views.
    void ExternalDocIzklop();
    // The left button zooms the image in by 10 %, the right one out.
    void ExtDocImgMouseDown(Qt::MouseButton button);
    // After memExt was filled: the grid shows it and, unless on demand, its first link.
    void list_filled();

    // What is shown (for hosts and tests).
    ExternalView shown_view() const { return shown_; }
    int navigation_flags() const { return flags_; }
    QColor buttons_colour() const;
    int image_zoom() const { return zoom_; }
    const QImage& shown_image() const { return image_; }
    PdfPageView* pdf_view() const { return ExtDocPDF; }
    QTextBrowser* browser() const { return wbExtDoc; }
    QTableView* grid() const { return gridDokExt; }
    QString message() const { return message_; }  // why a link could not be shown

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show_image_zoomed();
    void show_message(const QString& text);

    QWidget* pnlGridExt = nullptr;
    QTableView* gridDokExt = nullptr;
    DatasetTableModel* model_ = nullptr;
    QWidget* rpExtDocBtns = nullptr;
    QStackedWidget* views_ = nullptr;
    QScrollArea* image_scroll_ = nullptr;
    QLabel* ExtDocImg = nullptr;
    PdfPageView* ExtDocPDF = nullptr;
    QTextBrowser* wbExtDoc = nullptr;
    ExternalView shown_ = ExternalView::None;
    int flags_ = 0;
    int zoom_ = 100;
    QImage image_;
    QString message_;
};

}  // namespace zeter::scanning
