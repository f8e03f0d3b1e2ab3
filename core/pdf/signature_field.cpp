/*
 * Turns the wanted position and size of a signature field from millimetres into whole PDF units,
 * choosing the page and filling in defaults for what was not given.
 */
#include "core/pdf/signature_field.h"

#include <algorithm>
#include <cmath>

namespace zeter {

int millimetres_to_pdf_units(double mm) { return static_cast<int>(std::lround(mm * 70.0 / 25.4)); }

SignatureFieldPlacement signature_field_placement(double left, double top, double width, double height) {
    SignatureFieldPlacement p;
    p.width = millimetres_to_pdf_units(width > 0 ? width : 60);
    p.height = millimetres_to_pdf_units(height > 0 ? height : 20);
    const bool bottom_of_last_page = top == -1;
    if (left > 0 || top > 0 || bottom_of_last_page) {
        p.x = std::max(0, millimetres_to_pdf_units(left));
        if (bottom_of_last_page) {
            p.last_page = true;
            p.y = std::max(0, millimetres_to_pdf_units(height > 0 ? height - 5 : 20));
        } else {
            // With height 20 and top 100, s is 5 and the 95 mm become 262 units, so y is 468.
            const double s = height > 0 ? 25 - height : 0;
            p.y = 730 - millimetres_to_pdf_units(top - s);
        }
    } else {
        p.x = millimetres_to_pdf_units(20);
        p.y = millimetres_to_pdf_units(20);
    }
    return p;
}

}  // namespace zeter
