/*
 * Forwards each page operation directly to the wrapped QPagedPaintDevice, which is held by
 * reference and so has to outlive the surface.
 */
#include "printing/pages/page_surface.h"

#include <QPagedPaintDevice>

namespace zeter {

QPaintDevice& PagedDeviceSurface::paint_device() { return device_; }

QPageLayout PagedDeviceSurface::page_layout() const { return device_.pageLayout(); }

void PagedDeviceSurface::clear_margins() { device_.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter); }

bool PagedDeviceSurface::new_page() { return device_.newPage(); }

void PagedDeviceSurface::set_orientation(QPageLayout::Orientation orientation) {
    device_.setPageOrientation(orientation);
}

}  // namespace zeter
