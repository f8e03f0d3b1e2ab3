// The post offices' XML list on any bytes: a refusal keeps no rows and says why; an
// accepted list holds no value past its limit.

#include "fuzz/fuzz_support.h"

#include "codelists/postal/postal_import.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zeter;
    QByteArray bytes = fuzz::input_bytes(data, size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    std::vector<PostOffice> rows;
    QString error;
    if (!read_post_offices(&buffer, rows, &error)) {
        if (!rows.empty()) fuzz::fault("a refused list kept rows");
        if (error.isEmpty()) fuzz::fault("a refusal without its reason");
        return 0;
    }
    for (const PostOffice& p : rows) {
        if (p.id.size() > kPostalValueLimit || p.short_name.size() > kPostalValueLimit ||
            p.long_name.size() > kPostalValueLimit)
            fuzz::fault("a value past its limit");
    }
    return 0;
}
