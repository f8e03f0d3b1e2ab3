/*
 * Keeps one process-wide factory in a function-local static, built at first use, so installing and
 * making work whatever the order of static initialisation.
 */
#include "mail/service/mail_api.h"

#include "mail/oauth/oauth_senders.h"

namespace zeter {

namespace {

MailApiFactory& factory_slot() {
    static MailApiFactory factory = make_oauth_mail_sender;
    return factory;
}

}  // namespace

MailApiFactory set_mail_api_factory(MailApiFactory factory) {
    MailApiFactory previous = std::move(factory_slot());
    factory_slot() = std::move(factory);
    return previous;
}

std::unique_ptr<MailApiSender> make_mail_api_sender(MailApiKind kind) {
    return factory_slot() ? factory_slot()(kind) : nullptr;
}

}  // namespace zeter
