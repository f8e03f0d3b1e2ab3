#pragma once
// The demo rows of libraries built after the demo maker (the grids' stored layouts, their
// colouring rule and table printout): each library registers a writer that makes its own
// tables and rows in a demo database through its own code. The demo maker runs the writers
// on the register and the shared database it builds, and on those of an earlier demo
// folder it completes; a writer leaves a unit that already has rows as it is.

#include <QString>

#include <functional>
#include <vector>

namespace zeter {

enum class DemoDatabase { Register, Shared };

struct DemoRowsWriter {
    QString name;  // whose rows ("grids"); a second writer of the name replaces the first
    DemoDatabase database = DemoDatabase::Register;
    // Writes on the open connection for the program (IME_PROGRAMA of the rows); sets
    // *wrote when it added anything. The error text, or empty.
    std::function<QString(const QString& connection, const QString& program, bool* wrote)> write;
};

void register_demo_rows_writer(DemoRowsWriter writer);
const std::vector<DemoRowsWriter>& demo_rows_writers();
// Tests: no writer, as in a program that links none of the libraries.
void clear_demo_rows_writers();

}  // namespace zeter
