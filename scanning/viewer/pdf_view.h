#pragma once
// The viewer's PDF display on poppler: the pages one under the other, fitted to the page
// or its width or zoomed, only the visible pages rendered (a few kept), scroll position
// reported after every change, and hit tests between the screen and page points.
// A locked document asks for its password through the given prompt; the password is
// handed to poppler and kept nowhere else.

#include "scanning/pages/pdf_password.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Poppler {
class Document;
}

namespace zeter::scanning {


class PdfPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit PdfPageView(QWidget* parent = nullptr);
    ~PdfPageView() override;

    void set_password_prompt(PdfPasswordPrompt prompt) { prompt_ = std::move(prompt); }
    // False (view empty) for data that is no PDF or a password that was not given.
    bool load(const QByteArray& data);
    void clear();
    bool loaded() const { return doc_ != nullptr; }
    int page_count() const { return int(page_sizes_.size()); }
    // The page at the top of the view (0-based), 0 without pages.
    int current_page() const;
    // Scrolls to the page's top; an index out of range is ignored.
    void go_to_page(int index);
    void fit_page();
    void fit_width();
    // Zoom in or out by step percent of the original size.
    void zoom_by(int step_percent);
    double zoom() const { return scale_ * 72.0 / logical_dpi(); }  // 1.0 = 100 %
    // Horizontal scroll by pixels (the arrow keys move by 10).
    void scroll_horizontally(int dx);
    QStringList embedded_file_names() const;

    struct Hit {
        int page = -1;
        QPointF point;  // in PDF points of the page
    };
    Hit hit_test(const QPoint& viewport_point) const;
    QPoint page_to_viewport(int page, const QPointF& point) const;
    int rendered_page_count() const { return renders_; }

signals:
    void top_left_changed(int top, int left);
    void page_double_clicked(QPoint viewport_point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    double logical_dpi() const;
    void relayout();
    QRect page_rect(int page) const;  // in content coordinates
    QImage page_image(int page);

    std::unique_ptr<Poppler::Document> doc_;
    std::vector<QSizeF> page_sizes_;  // in points
    std::vector<int> page_tops_;
    double scale_ = 1.0;              // pixels per point
    enum class Fit { Page, Width, None } fit_ = Fit::Page;
    std::map<int, QImage> cache_;     // by page, at the current scale
    std::vector<int> cache_order_;
    int content_width_ = 0;
    int content_height_ = 0;
    int renders_ = 0;
    PdfPasswordPrompt prompt_;
};

}  // namespace zeter::scanning
