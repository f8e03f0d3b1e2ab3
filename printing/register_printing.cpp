#include "printing/register_printing.h"

#include "forms/interfaces/report_object.h"
#include "printing/report/print_report.h"

namespace zeter {

void register_printing() {
    set_report_object_factory([]() -> std::unique_ptr<PForm> { return std::make_unique<PrintReport>(); });
}

}  // namespace zeter
