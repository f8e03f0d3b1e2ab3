#pragma once
// Poppler sets up its colour profiles, shared by the whole process, on the first page it
// draws, with no lock: two threads drawing their first pages at once free them twice.

namespace zeter::scanning {

// Draws one page on the calling thread, once per process; pages may then be drawn on
// several threads, each with a document of its own.
void prepare_poppler_for_threads();

}  // namespace zeter::scanning
