#pragma once
// A port of 127.0.0.1 that nothing listens on: bound, read and let go (0 when none could be
// had). A test that needs a server which does not answer points its address there.

namespace zeter::test {

int closed_loopback_port();

}  // namespace zeter::test
