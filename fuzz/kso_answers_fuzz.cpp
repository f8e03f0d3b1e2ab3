// The version service's SOAP texts: the first byte picks the answer of checkUser, of
// getVersions, or the service's WSDL bound to a port type; the rest is the text.

#include "fuzz/fuzz_support.h"

#include "versions/kso_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zeter::versions;
    if (size == 0) return 0;
    const QByteArray xml = zeter::fuzz::input_bytes(data + 1, size - 1);
    QString error;
    switch (data[0] % 3) {
    case 0: {
        checkUserResponse answer;
        if (!parse_check_user_response(xml, answer, error) && error.isEmpty())
            zeter::fuzz::fault("a refused answer without a reason");
        break;
    }
    case 1: {
        getVersionsResponse answer;
        if (!parse_get_versions_response(xml, answer, error) && error.isEmpty())
            zeter::fuzz::fault("a refused answer without a reason");
        break;
    }
    default: {
        SoapClientOptions options;
        options.transport = [](const zeter::HttpRequest&) { return zeter::HttpResponse{}; };
        if (!bind_port_type(xml, options, error) && error.isEmpty()) zeter::fuzz::fault("a refused WSDL without a reason");
        break;
    }
    }
    return 0;
}
