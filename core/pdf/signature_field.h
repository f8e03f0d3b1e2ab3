#pragma once
// Where the visible signature field of a signed PDF goes. Millimetres become PDF units by
// 70/25.4 (not 72/25.4), rounded; 0 or less means "not given".

namespace zeter {

struct SignatureFieldPlacement {
    bool last_page = false;  // else the first page
    int x = 0;               // left edge, from the page's left
    int y = 0;               // bottom edge, from the page's bottom
    int width = 0;
    int height = 0;
};

int millimetres_to_pdf_units(double mm);

// Without width or height the field is 60 x 20 mm; without left and top it sits 20 mm
// from the left and bottom of the first page. A top of -1 puts it on the last page, its
// bottom 20 mm above the page's bottom (height - 5 mm with a height); another top gives
// the bottom 730 - (top - s) units high, s = 25 - height with a height, else 0.
SignatureFieldPlacement signature_field_placement(double left, double top, double width, double height);

}  // namespace zeter
