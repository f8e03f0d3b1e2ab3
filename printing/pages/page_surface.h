#pragma once
// Where a PainterPageEngine draws: a paint device of pages that the engine lays out at
// its page size, turns and advances. PagedDeviceSurface is a QPdfWriter's or a QPrinter's;
// another surface (a recorder that paints nothing, say) sees exactly what they would.

#include <QPageLayout>

class QPaintDevice;
class QPagedPaintDevice;

namespace zeter {

class PageSurface {
public:
    virtual ~PageSurface() = default;
    // The device painted on and measured against (its resolution sets the fonts' metrics).
    virtual QPaintDevice& paint_device() = 0;
    // The current page's size, orientation and margins.
    virtual QPageLayout page_layout() const = 0;
    // The origin at the paper's corner: no margins.
    virtual void clear_margins() = 0;
    // The next page, in the current page's orientation; false when the device refused it.
    virtual bool new_page() = 0;
    // The orientation of the pages from the next on.
    virtual void set_orientation(QPageLayout::Orientation orientation) = 0;
};

// The pages of a QPagedPaintDevice.
class PagedDeviceSurface final : public PageSurface {
public:
    explicit PagedDeviceSurface(QPagedPaintDevice& device) : device_(device) {}
    QPaintDevice& paint_device() override;
    QPageLayout page_layout() const override;
    void clear_margins() override;
    bool new_page() override;
    void set_orientation(QPageLayout::Orientation orientation) override;

private:
    QPagedPaintDevice& device_;
};

}  // namespace zeter
