#pragma once
// Fills the registration points the mail library serves: the compose-and-send form that
// printing and the user administration open, and the mail without a form that the batch
// runs send, both through forms/interfaces/mail_compose.h.

namespace zeter {

void register_mail();

struct DirectMailRequest;
struct DirectMailResult;
// The mail without a form: send_email_direct with the settings in force, no sender line,
// no signature, no program parameters and no log row; a failure comes back with its reason.
DirectMailResult send_direct_mail_now(const DirectMailRequest& request);

}  // namespace zeter
