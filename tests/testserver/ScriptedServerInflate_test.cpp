// Compressed frames built by the scripted server come out of the client's own inflater whole.
#include "platform/MsgHeader.h"
#include "tools/testserver/ScriptedServer.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

using namespace tavktest;

namespace {

TEST(ScriptedServerBytes, CompressedFramesInflateWithTheClientsInflater)
{
    // Each letter goes up by one every 700 bytes, by 7 at the end, so the 5000 bytes repeat enough
    // to shrink without being one endless pattern.
    Bytes big;
    for (int i = 0; i < 5000; ++i)
        big += static_cast<char>("mahjong"[i % 7] + i / 700);
    struct Case {
        uint32_t id;
        Bytes payload;
        uint32_t status;
    } cases[] = { { 0xB001, big, 0 }, { 0x80000233u, "status kept", 77 }, { 0x100, "", 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Bytes wire = EncodeCompressedFrame(c.id, c.payload, c.status);
        ASSERT_GE(wire.size(), 12u);
        uint32_t rawSize;
        // The uncompressed size is the first four bytes after the header, and the header's length
        // depends on the id, so the offset has to come from MsgHeaderSize.
        std::memcpy(&rawSize, wire.data() + MsgHeaderSize(c.id), 4);
        EXPECT_EQ(rawSize, c.payload.size());

        MsgHeader* out = InflateFrame(reinterpret_cast<const MsgHeader*>(wire.data()));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(HexDump(Bytes(reinterpret_cast<const char*>(out), MsgHeaderSize(out->id) + out->len)),
            HexDump(EncodeFrame(c.id, c.payload, c.status)));
        std::free(out);
    }
    // 5000 bytes must take less than 2500 on the wire, header included.
    EXPECT_LT(EncodeCompressedFrame(0xB001, big).size(), big.size() / 2);
}

} // namespace
