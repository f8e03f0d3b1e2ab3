#include "core/partners/information_service.h"

namespace zeter {

namespace {
InformationServiceHooks& hooks() {
    static InformationServiceHooks h;
    return h;
}
}  // namespace

InformationServiceHooks set_information_service(InformationServiceHooks h) {
    InformationServiceHooks previous = std::move(hooks());
    hooks() = std::move(h);
    return previous;
}

const InformationServiceHooks& information_service() { return hooks(); }

}  // namespace zeter
