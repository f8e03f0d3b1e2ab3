// The sync client's packed lists: the first byte picks the record of the list and
// whether the rest is the packed text (Base64 of raw DEFLATE, unpacked first) or the
// list's JSON text itself; one value also reads the merge answer. A CloudRecordError is
// the clear refusal; anything else escaping fails.

#include "fuzz/fuzz_support.h"

#include "webservices/cloud/cloud_records.h"
#include "webservices/sync/sync_packing.h"
#include "webservices/sync/sync_records.h"

namespace {

using namespace zeter::cloud;

template <class R>
void read(const QByteArray& text) {
    (void)sync_list_from_json<R>(text);
}

void read_list(int kind, const QByteArray& text) {
    switch (kind) {
    case 0: read<QString>(text); break;
    case 1: read<int>(text); break;
    case 2: read<TKontoSyncInfo>(text); break;
    case 3: read<TKontoSyncList>(text); break;
    case 4: read<TPartnerSyncInfo>(text); break;
    case 5: read<TPartnerSyncList>(text); break;
    case 6: read<TSmSyncInfo>(text); break;
    case 7: read<TSmSyncList>(text); break;
    case 8: read<TSm2SyncList>(text); break;
    case 9: read<TSm3SyncList>(text); break;
    case 10: read<TDelitevSyncList>(text); break;
    case 11: read<TTipPFSyncInfo>(text); break;
    case 12: read<TTipPFSyncList>(text); break;
    default: {
        TEPrenosStatus status;
        (void)read_prenos_status(text, status);
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int kind = (data[0] & 0x7f) % 14;
    const bool packed = data[0] & 0x80;
    const QByteArray text = zeter::fuzz::input_bytes(data + 1, size - 1);
    try {
        read_list(kind, packed ? unpack_bytes(text) : text);
    } catch (const CloudRecordError&) {
    }
    return 0;
}
