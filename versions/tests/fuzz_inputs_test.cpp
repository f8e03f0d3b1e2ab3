// The SOAP texts the fuzz runs keep for the version service (fuzz/corpus/kso_answers):
// each answer and WSDL is read or refused with its reason.
#include "testsupport/fuzz_inputs.h"
#include "versions/kso_messages.h"

#include <gtest/gtest.h>

namespace zeter::versions {
namespace {

TEST(KsoFuzzInputs, EveryKeptTextIsReadOrRefusedWithItsReason) {
    int read = 0;
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("kso_answers")) {
        if (in.bytes.isEmpty()) continue;
        SCOPED_TRACE(in.name.toStdString());
        const QByteArray xml = in.bytes.mid(1);
        QString error;
        bool ok = false;
        switch (static_cast<unsigned char>(in.bytes[0]) % 3) {
        case 0: {
            checkUserResponse answer;
            ok = parse_check_user_response(xml, answer, error);
            break;
        }
        case 1: {
            getVersionsResponse answer;
            ok = parse_get_versions_response(xml, answer, error);
            break;
        }
        default: {
            SoapClientOptions options;
            options.transport = [](const HttpRequest&) { return HttpResponse{}; };
            ok = bind_port_type(xml, options, error).has_value();
            break;
        }
        }
        if (ok) ++read;
        else EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace zeter::versions
