/*
 * Checks packet formats byte for byte, and the writer that frames session data out of pieces. The
 * first test takes each control packet through its parser and its writer, compares both with a hex
 * literal, then cuts and lengthens the bytes. The second drives one CMsgWriter without a
 * transform, with XOR and with SM4, up to the largest sizes that fit a sequenced packet and a
 * datagram.
 */
#include <gtest/gtest.h>

#include <functional>

#include "framework/memoryallocator.h"
#include "sessionmanager/security/transforms.h"
#include "sessionmanager/session/msgwriter.h"
#include "tests/support/hex.h"

namespace {

using test::FromHex;
using test::ToHex;
using Bytes = std::vector<uint8_t>;

// Turns the writers' results into vectors, so that every case compares the same type and an empty
// one can stand for a refusal.
Bytes Copy(ByteView bytes) {
    return {bytes.begin(), bytes.end()};
}

TEST(Packets, AreWrittenAsTheyAreReadAndOnlyAtTheirLength) {
    // Each parses the bytes and writes what it read; empty when they are refused.
    struct {
        // Begins with the length of the whole packet, itself included: 000e heads 14 bytes.
        std::string_view hex;
        std::function<Bytes(ByteView)> rewrite;
        Bytes written;
        // Set for the reconnect request alone: its parser accepts bytes behind the packet and
        // drops them.
        bool bMayBeLonger = false;
    } const cases[] = {
        {"000e 0000 13 42 0102 0304 00010203",
         [](ByteView bytes) {
             const auto request = ParseConnectRequest(bytes);
             return request ? WriteConnectRequest(*request) : Bytes();
         },
         WriteConnectRequest({3, 2, 0x0102, 0x0304, Bytes{0, 1, 2, 3}})},
        {"000a 0102 23 2f 0304 0506",
         [](ByteView bytes) {
             const auto response = ParseConnectResponse(bytes);
             return response ? Copy(WriteConnectResponse(*response)) : Bytes();
         },
         Copy(WriteConnectResponse({0x0102, 3, 2, kResultRefused, 0x0304, 0x0506}))},
        {"000c 0102 42 31 0304 0506 0708",
         [](ByteView bytes) {
             const auto request = ParseReconnectRequest(bytes);
             return request ? Copy(WriteReconnectRequest(*request)) : Bytes();
         },
         Copy(WriteReconnectRequest({0x0102, 2, 3, 1, 0x0304, 0x0506, 0x0708})), true},
        {"0008 0102 53 01 fffe",
         [](ByteView bytes) {
             const auto wSeq = ParseAck(bytes);
             return wSeq ? Copy(WriteAck({0x0102}, *wSeq)) : Bytes();
         },
         Copy(WriteAck({0x0102}, 0xFFFE))},
        {"000d 0000 83 01020304 05060708",
         [](ByteView bytes) {
             const auto ping = ParsePing(bytes, kPacketPingReply);
             return ping ? Copy(WritePing(*ping, kPacketPingReply)) : Bytes();
         },
         Copy(WritePing({0x01020304, 0x05060708}, kPacketPingReply))},
    };
    for (const auto& [hex, rewrite, written, bMayBeLonger] : cases) {
        SCOPED_TRACE(hex);
        Bytes bytes = FromHex(hex);
        // The writer is checked by itself before the round trip, so that a mistake shared by
        // parser and writer cannot cancel out.
        EXPECT_EQ(written, bytes);
        EXPECT_EQ(rewrite(bytes), bytes);
        for (size_t i = 0; i < bytes.size(); ++i) {
            // Each shorter piece, from none at all, is copied to a buffer of its own size. Its
            // length field, where it has one, still names the full packet.
            EXPECT_EQ(rewrite(Copy(ByteView(bytes).first(i))), Bytes()) << i;
        }
        // The length field does not count this byte.
        bytes.push_back(0);
        EXPECT_EQ(rewrite(bytes), bMayBeLonger ? written : Bytes());
    }
    // Only the low half of byte 5 decides: f1 passes as 01 does, while 00 is no acknowledgement.
    EXPECT_EQ(ParseAck(FromHex("0008 0102 53 f1 0007")), 7);
    EXPECT_FALSE(ParseAck(FromHex("0008 0102 53 00 0007")));
    // One byte follows the header where the sequence number needs two.
    EXPECT_FALSE(ParseDataSeq(FromHex("0006 0102 03 00")));
    // The high half of 50 announces five security types, but only four follow.
    EXPECT_FALSE(ParseConnectRequest(FromHex("000e 0000 13 50 0102 0304 00010203")));
}

TEST(MsgWriter, GathersThePiecesAndRefusesSizesThatDoNotFit) {
    CMemoryAllocator allocator(nullptr);
    ASSERT_TRUE(allocator.Init(128, 0x20000, 2));
    CMsgWriter writer;
    // Nothing is sent, so any network will do.
    ASSERT_TRUE(writer.Init(reinterpret_cast<IWNetwork*>(&allocator), &allocator));
    CSessionSecurityXor transform({1, 1, 1, 1});
    CSessionSecuritySM4 cipher({});

    const Bytes large(0x10000, 0x61);
    const void* const buffers[] = {large.data(), nullptr, "bcd"};
    // The number of lengths decides how many buffers are used. Empty bytes mean that the writer
    // refused.
    const auto make = [&](ISessionSecurity* pSecurity, std::vector<uint32_t> lengths) {
        const auto pPacket = writer.MakeSessionData({0x0102}, 0x0304, pSecurity,
                                                    SESSION_TYPE_RELIABLE, {buffers, lengths});
        return pPacket ? Copy({pPacket->Buffer(), pPacket->DataLen()}) : Bytes();
    };
    EXPECT_EQ(make(nullptr, {2, 0, 3}), FromHex("000c 0102 03 0304 6161626364"));
    // XOR with 1 turns 61 61 62 63 into 60 60 63 62. The fifth byte stays as it was, since only
    // whole groups of four are changed.
    EXPECT_EQ(make(&transform, {2, 0, 3}), FromHex("000c 0102 03 0304 6060636264"));
    // An empty message still gets the cipher's count byte, here 00, but no block.
    EXPECT_EQ(make(&cipher, {}), FromHex("0008 0102 03 0304 00"));
    // The header takes 7 bytes, and 7 + 65528 is 65535, the most that a 16-bit length can tell.
    EXPECT_EQ(make(nullptr, {65528}).size(), 65535u);
    EXPECT_EQ(make(nullptr, {65529}), Bytes());
    // 65520 bytes are 4095 whole blocks, so the packet takes 7 + 1 + 65520. One byte more needs
    // another block, which makes 65544.
    EXPECT_EQ(make(&cipher, {65520}).size(), 65528u);
    EXPECT_EQ(make(&cipher, {65521}), Bytes());
    // In 32 bits these lengths add up to 2, so a sum that wraps would look small enough.
    EXPECT_EQ(make(nullptr, {0xFFFFFFFF, 0, 3}), Bytes());

    Bytes datagram(kMaxUnsequencedPacketSize);
    const auto fill = [&](ISessionSecurity* pSecurity, std::vector<uint32_t> lengths) {
        return writer.FillUnReliableSessionData(datagram, {0x0102}, pSecurity, {buffers, lengths});
    };
    // Without a sequence number the header takes 5 bytes, and 5 + 1435 is 1440, or 05a0.
    EXPECT_EQ(fill(nullptr, {1435}), 1440u);
    EXPECT_EQ(ToHex(ByteView(datagram).first(6)), "05a001020361");
    EXPECT_EQ(fill(nullptr, {1436}), 0u);
    // 1424 bytes are 89 blocks, which makes 5 + 1 + 1424. One byte more pads to 1440 and the total
    // of 1446 no longer fits.
    EXPECT_EQ(fill(&cipher, {1424}), 1430u);
    EXPECT_EQ(fill(&cipher, {1425}), 0u);
    EXPECT_EQ(fill(nullptr, {0xFFFFFFFF, 0, 3}), 0u);
}

}  // namespace
