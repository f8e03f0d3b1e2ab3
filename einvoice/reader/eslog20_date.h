#pragma once
// The date of an e-SLOG 2.0 date text: blanks removed; a date followed by a zone ("Z" or
// "+hh:mm") without a time keeps its date, as does a date-time; the rest is an ISO date.
// 0 when it does not convert (a compact "yyyymmdd" included).

#include "einvoice/reader/e_invoice_records.h"

#include <QString>

namespace zeter::einvoice {

TDayNumber eslog20_date(const QString& text);

}  // namespace zeter::einvoice
