// The data packets the fuzz runs keep (fuzz/corpus/data_packet), replayed as the target
// reads them: a refused packet says why; an accepted one, written again, reads back with
// the same fields, rows and changes.
#include "testsupport/fuzz_inputs.h"
#include "webservices/datamodule/data_packet.h"

#include <gtest/gtest.h>

namespace zeter::webservices {
namespace {

TEST(PacketFuzzInputs, EveryKeptPacketReadsBackAsWrittenOrIsRefusedWithItsReason) {
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("data_packet")) {
        SCOPED_TRACE(in.name.toStdString());
        DataPacket packet;
        QString error;
        if (!read_packet(in.bytes, packet, error)) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        DataPacket again;
        ASSERT_TRUE(read_packet(write_packet(packet), again, error)) << error.toStdString();
        ASSERT_EQ(again.fields.size(), packet.fields.size());
        for (std::size_t i = 0; i < packet.fields.size(); ++i) {
            EXPECT_EQ(again.fields[i].name, packet.fields[i].name);
            EXPECT_EQ(again.fields[i].type, packet.fields[i].type);
            EXPECT_EQ(again.fields[i].size, packet.fields[i].size);
        }
        EXPECT_EQ(again.rows, packet.rows);
        EXPECT_EQ(again.changes.size(), packet.changes.size());
    }
}

}  // namespace
}  // namespace zeter::webservices
