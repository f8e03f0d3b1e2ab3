// A program of the core library alone; its test reads which shared libraries it loads.
#include "core/text/text_helpers.h"

int main() { return zeter::pad_right(QStringLiteral("core"), 6).size() == 6 ? 0 : 1; }
