#pragma once
// Poppler builds its global tables when a first document opens and frees them when the
// last one closes: a target that opens PDFs holds a small one open for the whole run, so
// each input pays for its own document only. Poppler's complaints go nowhere.

namespace zeter::fuzz {

void hold_poppler_tables();

}  // namespace zeter::fuzz
