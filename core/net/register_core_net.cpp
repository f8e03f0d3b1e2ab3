/*
 * Makes TEObvestiloThread::Create the sender that SQL error reports go through.
 */
#include "core/net/register_core_net.h"

#include "core/net/error_report_mail.h"
#include "core/sql/sql_error_report.h"

namespace zeter {

void register_core_net() { set_error_report_sender(&TEObvestiloThread::Create); }

}  // namespace zeter
