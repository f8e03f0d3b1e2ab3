/*
 * Lays the pages of a PDF in one column and paints those that meet the viewport. load() stores the
 * page sizes, relayout() turns them with scale_ into page tops and scroll ranges, and page_rect()
 * is the common base of painting and of the conversions between screen and page. Images are cached
 * by page number alone, so whatever changes scale_ must also empty cache_ and cache_order_. Fit
 * mode decides whether relayout() computes scale_ or keeps it.
 */
#include "scanning/viewer/pdf_view.h"

#include "scanning/pages/page_budget.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <poppler-qt6.h>

#include <algorithm>

namespace zeter::scanning {

namespace {
// Pixels between two pages and around the column; the zoom does not change it.
constexpr int kGap = 8;
constexpr std::size_t kCachedPages = 6;
}  // namespace

PdfPageView::PdfPageView(QWidget* parent) : QAbstractScrollArea(parent) {
    viewport()->setAutoFillBackground(true);
    QPalette p = viewport()->palette();
    p.setColor(QPalette::Window, QColor(128, 128, 128));
    viewport()->setPalette(p);
    setFocusPolicy(Qt::StrongFocus);
}

PdfPageView::~PdfPageView() = default;

// The fallback keeps zoom() from dividing by zero.
double PdfPageView::logical_dpi() const { return logicalDpiY() > 0 ? logicalDpiY() : 96.0; }

void PdfPageView::clear() {
    doc_.reset();
    page_sizes_.clear();
    page_tops_.clear();
    cache_.clear();
    cache_order_.clear();
    setToolTip({});
    // Without pages this brings the vertical scroll range to zero. The fit mode and scale_ stay
    // for the next document.
    relayout();
    viewport()->update();
}

// The view is emptied first, so each early return leaves it empty. The new document stays local
// until it is unlocked and measured, and only then moves into doc_.
bool PdfPageView::load(const QByteArray& data) {
    clear();
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(data);
    if (!doc) return false;
    bool wrong = false;
    // Asks again until the document opens or the prompt gives no password; wrong is false only at
    // the first question.
    while (doc->isLocked()) {
        if (!prompt_) return false;
        std::optional<QString> password = prompt_(wrong);
        if (!password) return false;
        QByteArray bytes = password->toUtf8();
        password->fill(QLatin1Char(' '));
        doc->unlock(bytes, bytes);
        bytes.fill('\0');
        wrong = true;
    }
    doc->setRenderHint(Poppler::Document::Antialiasing);
    doc->setRenderHint(Poppler::Document::TextAntialiasing);
    for (int i = 0; i < doc->numPages(); ++i) {
        std::unique_ptr<Poppler::Page> page = doc->page(i);
        // A page that cannot be opened still gets a size, that of A4 in points, so that the
        // indexes of page_sizes_ stay equal to the page numbers.
        page_sizes_.push_back(page ? page->pageSizeF() : QSizeF(595, 842));
    }
    doc_ = std::move(doc);
    relayout();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
    return true;
}

QStringList PdfPageView::embedded_file_names() const {
    QStringList names;
    if (!doc_) return names;
    for (Poppler::EmbeddedFile* f : doc_->embeddedFiles())
        if (f) names << f->name();
    return names;
}

// Fit::Width measures the widest page, Fit::Page the first one, and Fit::None leaves scale_ alone.
// With a viewport 616 wide and a widest page of 600 points the scale is (616 - 16) / 600 = 1. At
// scale 1, pages 100 and 200 high get the tops 8 and 116 and a content height of 324.
void PdfPageView::relayout() {
    const QSize area = viewport()->size();
    if (!page_sizes_.empty()) {
        const QSizeF first = page_sizes_.front();
        double widest = 0;
        for (const QSizeF& s : page_sizes_) widest = std::max(widest, s.width());
        if (fit_ == Fit::Width && widest > 0) {
            scale_ = std::max(0.05, (area.width() - 2.0 * kGap) / widest);
        } else if (fit_ == Fit::Page && first.width() > 0 && first.height() > 0) {
            scale_ = std::max(0.05, std::min((area.width() - 2.0 * kGap) / first.width(),
                                             (area.height() - 2.0 * kGap) / first.height()));
        }
    }
    page_tops_.clear();
    int y = kGap;
    int widest_px = 0;
    for (const QSizeF& s : page_sizes_) {
        page_tops_.push_back(y);
        y += int(s.height() * scale_ + 0.5) + kGap;
        widest_px = std::max(widest_px, int(s.width() * scale_ + 0.5));
    }
    content_width_ = widest_px + 2 * kGap;
    content_height_ = page_sizes_.empty() ? 0 : y;
    verticalScrollBar()->setPageStep(area.height());
    horizontalScrollBar()->setPageStep(area.width());
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(10);
    verticalScrollBar()->setRange(0, std::max(0, content_height_ - area.height()));
    horizontalScrollBar()->setRange(0, std::max(0, content_width_ - area.width()));
}

// Needs a valid page index and tops from the last relayout(). The page is centred in the wider of
// content and viewport: 100 pixels in a viewport of 300 start at 100, and never left of the gap.
// The size is rounded as in relayout(), so the two agree.
QRect PdfPageView::page_rect(int page) const {
    const QSizeF s = page_sizes_[std::size_t(page)];
    const int w = int(s.width() * scale_ + 0.5);
    const int h = int(s.height() * scale_ + 0.5);
    const int left = std::max(kGap, (std::max(content_width_, viewport()->width()) - w) / 2);
    return {left, page_tops_[std::size_t(page)], w, h};
}

// Needs a loaded document. scale_ is pixels per point and a point is 1/72 inch, so scale 2 asks
// for 144 dpi.
QImage PdfPageView::page_image(int page) {
    auto it = cache_.find(page);
    if (it != cache_.end()) return it->second;
    std::unique_ptr<Poppler::Page> p = doc_->page(page);
    if (!p) return {};
    // Past the pixel budget the page is drawn coarser and scaled to its place.
    const double dpi = page_dpi_within(p->pageSizeF(), scale_ * 72.0);
    if (dpi <= 0) return {};
    QImage image = p->renderToImage(dpi, dpi);
    ++renders_;
    cache_[page] = image;
    cache_order_.push_back(page);
    // The page rendered longest ago goes first; a cache hit does not renew its place.
    while (cache_order_.size() > kCachedPages) {
        cache_.erase(cache_order_.front());
        cache_order_.erase(cache_order_.begin());
    }
    return image;
}

void PdfPageView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), QColor(128, 128, 128));
    if (!doc_) return;
    const QPoint offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRect visible(offset, viewport()->size());
    for (int i = 0; i < page_count(); ++i) {
        const QRect r = page_rect(i);
        if (!r.intersects(visible)) continue;
        // The white sheet comes first, so a page without an image still shows as an empty page.
        painter.fillRect(r.translated(-offset), Qt::white);
        const QImage image = page_image(i);
        // Drawing into the rectangle, not at a point, stretches an image that was rendered coarser
        // to the page's full size.
        if (!image.isNull()) painter.drawImage(r.translated(-offset), image);
    }
}

void PdfPageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const double before = scale_;
    relayout();
    // At an unchanged scale, as with a fixed zoom, the cached images still fit and are kept.
    if (before != scale_) {
        cache_.clear();
        cache_order_.clear();
    }
}

// The whole viewport is repainted at the new offset instead of moving its pixels. Scroll bar
// changes made in code arrive here too.
void PdfPageView::scrollContentsBy(int, int) {
    viewport()->update();
    emit top_left_changed(verticalScrollBar()->value(), horizontalScrollBar()->value());
}

void PdfPageView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left) return scroll_horizontally(-10);
    if (event->key() == Qt::Key_Right) return scroll_horizontally(10);
    QAbstractScrollArea::keyPressEvent(event);
}

void PdfPageView::mouseDoubleClickEvent(QMouseEvent* event) { emit page_double_clicked(event->position().toPoint()); }

void PdfPageView::scroll_horizontally(int dx) {
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
}

// The last page whose top lies within the upper third of the view wins. With a viewport 300 high
// and tops 8 and 508, scroll position 400 gives page 0 and 408 gives page 1.
int PdfPageView::current_page() const {
    const int top = verticalScrollBar()->value();
    int current = 0;
    for (int i = 0; i < int(page_tops_.size()); ++i)
        if (page_tops_[std::size_t(i)] <= top + viewport()->height() / 3) current = i;
    return current;
}

void PdfPageView::go_to_page(int index) {
    if (index < 0 || index >= page_count()) return;
    // The gap above the page stays visible. The scroll bar limits the value, so a short last page
    // may not reach the top.
    verticalScrollBar()->setValue(page_tops_[std::size_t(index)] - kGap);
}

void PdfPageView::fit_page() {
    fit_ = Fit::Page;
    cache_.clear();
    cache_order_.clear();
    relayout();
    viewport()->update();
    // Sent explicitly because relayout() causes a report only when a scroll value really changes.
    emit top_left_changed(verticalScrollBar()->value(), horizontalScrollBar()->value());
}

void PdfPageView::fit_width() {
    fit_ = Fit::Width;
    cache_.clear();
    cache_order_.clear();
    relayout();
    viewport()->update();
    emit top_left_changed(verticalScrollBar()->value(), horizontalScrollBar()->value());
}

// The step is added to the zoom, not multiplied: 100 % and a step of 25 give 125 %, which at 96
// dpi is a scale of about 1.67. The result stays between 10 % and 800 %.
void PdfPageView::zoom_by(int step_percent) {
    const double z = std::clamp(zoom() + step_percent / 100.0, 0.1, 8.0);
    // Must be set before relayout(), which would otherwise compute the fitted scale again and lose
    // the zoom.
    fit_ = Fit::None;
    scale_ = z * logical_dpi() / 72.0;
    cache_.clear();
    cache_order_.clear();
    relayout();
    viewport()->update();
    emit top_left_changed(verticalScrollBar()->value(), horizontalScrollBar()->value());
}

// Only the height picks the page, and the gap below a page belongs to it. The point can therefore
// lie outside the page, with a negative x to its left. Above the first page or below the last gap
// the page is -1.
PdfPageView::Hit PdfPageView::hit_test(const QPoint& viewport_point) const {
    const QPoint content = viewport_point + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    for (int i = 0; i < page_count(); ++i) {
        const QRect r = page_rect(i);
        if (content.y() >= r.top() && content.y() <= r.bottom() + kGap) {
            return {i, QPointF((content.x() - r.left()) / scale_, (content.y() - r.top()) / scale_)};
        }
    }
    return {};
}

// The reverse of hit_test, cut to whole pixels. A page out of range gives the point 0, 0, which a
// real position can also have.
QPoint PdfPageView::page_to_viewport(int page, const QPointF& point) const {
    if (page < 0 || page >= page_count()) return {};
    const QRect r = page_rect(page);
    return QPoint(r.left() + int(point.x() * scale_), r.top() + int(point.y() * scale_)) -
           QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

}  // namespace zeter::scanning
