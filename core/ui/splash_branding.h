#pragma once
// Which seller's layout the progress window draws. The seller data lives above the user
// interface; it sets this whenever it changes.

namespace zeter {

// True: a reseller's branding (white panel, black text on white, the cancel button on
// the right); false: the maker's own (white text on the logo).
void set_splash_reseller_layout(bool reseller);
bool splash_reseller_layout();

}  // namespace zeter
