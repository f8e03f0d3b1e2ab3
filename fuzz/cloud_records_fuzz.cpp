// The cloud client's answers: the first byte picks the record the rest is read into
// (the readers of every answer of the platform that carries records), as the client
// reads them. A CloudRecordError is the clear refusal; anything else escaping fails.

#include "fuzz/fuzz_support.h"

#include "webservices/cloud/bounded_json.h"
#include "webservices/cloud/cloud_records.h"

#include <nlohmann/json.hpp>

namespace {

template <class R>
void read(const QByteArray& text) {
    R record;
    zeter::cloud::from_json(text, record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zeter::cloud;
    if (size == 0) return 0;
    const QByteArray text = zeter::fuzz::input_bytes(data + 1, size - 1);
    try {
        switch (data[0] % 6) {
        case 0: read<TEMAPIPartnerVnos>(text); break;
        case 1: read<TEMAPIPrilogeArray_2>(text); break;
        case 2: read<TEMAPIPartner>(text); break;
        case 3: read<std::vector<TEMAPIPartner>>(text); break;
        case 4: read<std::vector<TEMAPIDobiAktivnaPolja>>(text); break;
        default: (void)parse_bounded_json(text.constBegin(), text.constEnd()); break;
        }
    } catch (const CloudRecordError&) {
    }
    return 0;
}
