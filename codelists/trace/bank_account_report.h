#pragma once
// "Sledenje spremembam TRR": the partners' bank-account log LOGDAT_PARTNER_ZR, which the
// suite's other programs write, as a table report.

namespace zeter {

// The rows of one partner (0: of every partner). A database without the log shows
// "Ni podatkov za izpis!".
void bank_account_change_report(int partner);

}  // namespace zeter
