/*
 * Shows a list of external links and, beneath it, the content of the chosen one. Whether by row
 * change, double click, Enter or a host's call, a link goes through ExternalDocNavigate, which
 * asks external_link_display for the kind of view and then loads the file or hands the link to the
 * desktop. Failures end in show_message, which puts the text in the browser view and keeps it in
 * message_. ExternalDocIzklop is the common way back to the blank state. A host fills memExt and
 * then calls list_filled.
 */
#include "scanning/external/external_documents_panel.h"

#include "core/system/open_with_program.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/richtext/safe_text_document.h"
#include "scanning/pages/file_kinds.h"
#include "scanning/ocr_io/tiff_image.h"
#include "scanning/viewer/pdf_view.h"

#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace zeter::scanning {

namespace {

// Large files are not read into the views.
constexpr qint64 kMaxShownFile = 200LL * 1024 * 1024;

bool web_address(const QString& link) {
    const QString l = link.trimmed().toLower();
    return l.startsWith(QLatin1String("http://")) || l.startsWith(QLatin1String("https://"));
}

}  // namespace

ExternalDocumentsPanel::ExternalDocumentsPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("wbExtDocPnl"));
    // The fields must exist before the model is put on the table; captions 0 to 2 below follow
    // their order DATUM, URL, OPIS.
    make_external_list(memExt);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnlGridExt = new QWidget(this);
    pnlGridExt->setObjectName(QStringLiteral("pnlGridExt"));
    auto* gl = new QVBoxLayout(pnlGridExt);
    gl->setContentsMargins(0, 0, 0, 0);
    gridDokExt = new QTableView(pnlGridExt);
    gridDokExt->setObjectName(QStringLiteral("gridDokExt"));
    gridDokExt->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridDokExt->setSelectionMode(QAbstractItemView::SingleSelection);
    gridDokExt->horizontalHeader()->setStretchLastSection(true);
    model_ = new DatasetTableModel(&memExt, this);
    model_->set_read_only(true);
    gridDokExt->setModel(model_);
    model_->set_caption(0, QStringLiteral("Datum"));
    model_->set_caption(1, QStringLiteral("Povezava"));
    model_->set_caption(2, QStringLiteral("Opis"));
    // The selection model is taken after setModel, because setModel replaces it and a connection
    // made earlier would stay on the old one.
    model_->follow_selection(gridDokExt->selectionModel());
    connect(gridDokExt->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!IsExternalOnDemand) ExternalDocNavigate();
    });
    connect(gridDokExt, &QTableView::doubleClicked, this, [this] { ExternalDocNavigate(); });
    gridDokExt->installEventFilter(this);
    gl->addWidget(gridDokExt);
    layout->addWidget(pnlGridExt, 1);

    rpExtDocBtns = new QWidget(this);
    rpExtDocBtns->setObjectName(QStringLiteral("rpExtDocBtns"));
    rpExtDocBtns->setAutoFillBackground(true);
    rpExtDocBtns->setFixedHeight(6);
    layout->addWidget(rpExtDocBtns);

    views_ = new QStackedWidget(this);
    views_->setObjectName(QStringLiteral("ExtDocViews"));
    image_scroll_ = new QScrollArea(views_);
    image_scroll_->setAlignment(Qt::AlignCenter);
    image_scroll_->setBackgroundRole(QPalette::Dark);
    // Created without a parent because setWidget hands the label over to the scroll area.
    ExtDocImg = new QLabel;
    ExtDocImg->setObjectName(QStringLiteral("ExtDocImg"));
    ExtDocImg->setAlignment(Qt::AlignCenter);
    image_scroll_->setWidget(ExtDocImg);
    ExtDocImg->installEventFilter(this);
    wbExtDoc = new QTextBrowser(views_);
    wbExtDoc->setObjectName(QStringLiteral("wbExtDoc"));
    wbExtDoc->setDocument(new SafeTextDocument(wbExtDoc));
    // With both link settings off, a click inside a shown page neither replaces the page nor
    // starts another program.
    wbExtDoc->setOpenLinks(false);
    wbExtDoc->setOpenExternalLinks(false);
    views_->addWidget(image_scroll_);
    views_->addWidget(wbExtDoc);
    layout->addWidget(views_, 3);
    // Comes last because it uses the label, the browser, the stack and the button strip, which
    // must all exist by then.
    ExternalDocIzklop();
}

// memExt is a member and is destroyed before QWidget deletes its children, the model among them.
// Detaching here keeps the model from pointing at a table that is gone.
ExternalDocumentsPanel::~ExternalDocumentsPanel() { model_->set_dataset(nullptr); }

QColor ExternalDocumentsPanel::buttons_colour() const { return rpExtDocBtns->palette().color(QPalette::Window); }

// memExt was changed without the model taking part, so the model is reloaded before its first row
// is asked for.
void ExternalDocumentsPanel::list_filled() {
    model_->reload();
    ExternalDocIsEmpty = memExt.is_empty();
    if (ExternalDocIsEmpty) {
        ExternalDocIzklop();
        return;
    }
    gridDokExt->setCurrentIndex(model_->index(0, 0));
    if (!IsExternalOnDemand) ExternalDocNavigate();
}

void ExternalDocumentsPanel::ExternalDocNavigate(const QString& ALink) {
    QString link = ALink;
    // A blank argument means the focused row; without an open, filled list the link stays blank
    // and the views are switched off.
    if (link.trimmed().isEmpty() && memExt.active() && !memExt.is_empty())
        link = memExt.field(QStringLiteral("URL")).as_string();
    link = link.trimmed();
    const QFileInfo file(link.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ? QUrl(link).toLocalFile() : link);
    const bool existing = !link.isEmpty() && !web_address(link) && file.isFile();
    const ExternalLinkDisplay d = external_link_display(existing ? file.absoluteFilePath() : link,
                                                        IsExternalWebBrowser, existing);
    QPalette p = rpExtDocBtns->palette();
    p.setColor(QPalette::Window, d.buttons);
    rpExtDocBtns->setPalette(p);
    // Set before anything is loaded: after a failed load shown_view() still tells the kind chosen
    // for the link, and message() tells why it is not visible.
    shown_ = d.view;
    flags_ = d.navigation_flags;
    message_.clear();
    // The views load a whole file into memory, hence the limit of 200 MiB; a file of exactly
    // 209715200 bytes is still shown.
    const auto too_large = [&] {
        if (file.size() <= kMaxShownFile) return false;
        show_message(QStringLiteral("Datoteka %1 je prevelika za prikaz.").arg(file.absoluteFilePath()));
        return true;
    };
    switch (d.view) {
    case ExternalView::None: ExternalDocIzklop(); return;
    case ExternalView::DefaultProgram: {
        const OpenResult r = open_with_program(existing ? file.absoluteFilePath() : link);
        if (!r.ok) show_message(r.error);
        return;
    }
    case ExternalView::Image: {
        if (too_large()) return;
        const bool tiff = file.suffix().startsWith(QLatin1String("tif"), Qt::CaseInsensitive);
        QString error;
        // TIFF files, with a suffix starting with "tif", go through the program's own reader,
        // which takes their first page; other images go through QImage. QImage gives no error
        // text, so the message below is trimmed of its loose end.
        image_ = tiff ? read_tiff_page(file.absoluteFilePath(), 0, nullptr, &error) : QImage(file.absoluteFilePath());
        if (image_.isNull()) {
            show_message(QStringLiteral("Slike %1 ni mogoče prebrati. %2").arg(file.absoluteFilePath(), error).trimmed());
            return;
        }
        // Each newly loaded image starts at full size, whatever zoom the last one had.
        zoom_ = 100;
        show_image_zoomed();
        views_->setCurrentWidget(image_scroll_);
        views_->show();
        return;
    }
    case ExternalView::Pdf: {
        if (too_large()) return;
        // The PDF view is made for the first PDF link and reused afterwards, so other code must
        // expect a null pointer until then.
        if (!ExtDocPDF) {
            ExtDocPDF = new PdfPageView(views_);
            ExtDocPDF->setObjectName(QStringLiteral("ExtDocPDF"));
            views_->addWidget(ExtDocPDF);
        }
        QFile f(file.absoluteFilePath());
        if (!f.open(QIODevice::ReadOnly) || !ExtDocPDF->load(f.readAll())) {
            show_message(QStringLiteral("Dokumenta PDF %1 ni mogoče prikazati.").arg(file.absoluteFilePath()));
            return;
        }
        views_->setCurrentWidget(ExtDocPDF);
        views_->show();
        return;
    }
    case ExternalView::File: {
        // Read here, shown without history or cache: HTML as a page (its outside resources
        // stay out), anything else as text.
        if (too_large()) return;
        QFile f(file.absoluteFilePath());
        if (!f.open(QIODevice::ReadOnly)) {
            show_message(QStringLiteral("Datoteke %1 ni mogoče odpreti.").arg(file.absoluteFilePath()));
            return;
        }
        const QString text = QString::fromUtf8(f.readAll());
        // Kind 4 is rendered as HTML; the rest is set as plain text, so markup in such a file
        // appears as written.
        if (document_file_kind(file.fileName()) == 4) wbExtDoc->setHtml(text);
        else wbExtDoc->setPlainText(text);
        views_->setCurrentWidget(wbExtDoc);
        views_->show();
        return;
    }
    case ExternalView::Address:
        // Here message_ is filled on success too: the page opens outside the panel, and the text
        // tells the user where it went. A host therefore cannot take a non-empty message() as a
        // failure.
        if (web_address(link)) {
            const OpenResult r = open_with_program(link);
            show_message(r.ok ? QStringLiteral("Naslov %1 je odprt v privzetem brskalniku.").arg(link) : r.error);
        } else {
            show_message(QStringLiteral("Dokument %1 ne obstaja.").arg(link));
        }
        return;
    }
}

void ExternalDocumentsPanel::show_message(const QString& text) {
    message_ = text;
    wbExtDoc->setPlainText(text);
    views_->setCurrentWidget(wbExtDoc);
    views_->show();
}

void ExternalDocumentsPanel::ExternalDocIzklop() {
    // Dropping the image also switches off the click zoom, since ExtDocImgMouseDown ignores a null
    // image.
    image_ = QImage();
    ExtDocImg->clear();
    if (ExtDocPDF) ExtDocPDF->clear();
    // The browser's about:blank.
    wbExtDoc->clear();
    views_->hide();
    shown_ = ExternalView::None;
    flags_ = 0;
    message_.clear();
    QPalette p = rpExtDocBtns->palette();
    // The colour is asked for with a blank link, so the "nothing shown" colour is defined in one
    // place only.
    p.setColor(QPalette::Window, external_link_display({}, false, false).buttons);
    rpExtDocBtns->setPalette(p);
}

// Other buttons, such as the middle one, leave the zoom alone.
void ExternalDocumentsPanel::ExtDocImgMouseDown(Qt::MouseButton button) {
    if (image_.isNull() || (button != Qt::LeftButton && button != Qt::RightButton)) return;
    zoom_ = external_image_zoom(zoom_, button == Qt::LeftButton);
    show_image_zoomed();
}

void ExternalDocumentsPanel::show_image_zoomed() {
    // The scaling starts from the original image, so repeated clicks do not add up their losses.
    // At zoom 110 an image of 1000 x 800 becomes 1100 x 880.
    const QSize size = image_.size() * zoom_ / 100;
    // A tiny image could round down to nothing, such as 4 x 4 at 10 %, so the target is kept at 1
    // x 1 or more.
    ExtDocImg->setPixmap(QPixmap::fromImage(image_.scaled(size.expandedTo({1, 1}), Qt::KeepAspectRatio,
                                                          Qt::SmoothTransformation)));
    // The scroll area does not resize its widget by default, so the label must follow the new
    // picture size itself for the scroll bars to fit.
    ExtDocImg->resize(ExtDocImg->pixmap().size());
}

// Clicks on the image and Enter in the grid are used up here by returning true; everything else
// goes on to the base class.
bool ExternalDocumentsPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ExtDocImg && event->type() == QEvent::MouseButtonPress) {
        ExtDocImgMouseDown(static_cast<QMouseEvent*>(event)->button());
        return true;
    }
    if (watched == gridDokExt && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ExternalDocNavigate();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace zeter::scanning
