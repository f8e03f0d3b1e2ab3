#pragma once
// Fills the registration points the mail library serves: the compose-and-send form that
// printing and the user administration open through forms/interfaces/mail_compose.h.

namespace zeter {

void register_mail();

}  // namespace zeter
