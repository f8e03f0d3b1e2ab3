#pragma once
// The web-services library's registration, called by the program in build order: the
// code-change routine reaches the cloud platform through it; the service modules and the
// SOAP interfaces of outside services are recorded in the invocation registry.

namespace zeter {

void register_webservices();

}  // namespace zeter
