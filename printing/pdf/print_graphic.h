#pragma once
// OTiskal.PrintGraphic: the report text drawn by the page renderer on the graphic
// printer or its preview ('0'), into a PDF file ('P', 'A') or an HTML file ('H'), then the
// finished file's head lines, encryption, signing and mailing.

#include "printing/report/output_part.h"

#include <QChar>

class QPrinter;

namespace zeter {

struct PageEngineSettings;

// The renderer's settings from the output part for the mode.
PageEngineSettings graphic_engine_settings(const OTiskal& output, QChar mode);

// The graphic back-end. printer: the device for mode '0' (none: the renderer's choice by
// printer_name); its copies and duplex are read back into the part. True when the pages
// were printed, shown or written (a failure is told).
bool print_graphic(OTiskal& output, QChar mode, QPrinter* printer = nullptr);

}  // namespace zeter
