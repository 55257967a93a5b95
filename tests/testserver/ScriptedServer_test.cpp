/*
 * Checks a scripted server by playing its client over a real connection. A test queues the steps
 * on the server first, calls Start, then reads and writes as the client while the script runs
 * beside it. Finish waits for the script and tells whether each step held; Report gives the reason
 * when one did not. Script callbacks write into locals of the test, which are atomic or read only
 * after Finish. The first test needs no server and pins the encoders the others build their frames
 * with.
 */
#include "tools/testserver/ScriptedServer.h"

#include "testserver/posix_client.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace tavktest;
using testing_ts::Client;
using testing_ts::NowMs;
using testing_ts::SleepMs;

namespace {

// The id 512 has bit 31 clear, so the header is eight bytes with no status word; with 20 + 88
// bytes of payload the frame has 116.
const Bytes kLogin = EncodeFrame(512, Padded("player", 20) + Bytes(88, '\x01'));

TEST(ScriptedServerBytes, EncodersGiveTheWireBytes)
{
    struct Case {
        Bytes got;
        Bytes want;
    } cases[] = {
        { U16(0x1234), Bytes("\x34\x12", 2) },
        { U32(0x80000200u), Bytes("\x00\x02\x00\x80", 4) },
        { Padded("ab", 4), Bytes("ab\0\0", 4) },
        { Padded("abcdef", 3), "abc" },
        { EncodeFrame(513, ""), Bytes("\x01\x02\0\0\0\0\0\0", 8) },
        { EncodeFrame(513, "xy", 7), Bytes("\x01\x02\0\0\x02\0\0\0xy", 10) }, // no status without bit 31
        { EncodeFrame(0x80000200u, "z", 1), Bytes("\x00\x02\x00\x80\x01\0\0\0\x01\0\0\0z", 13) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexDump(c.got), HexDump(c.want));
    // A full row of 16 bytes takes 16 * 3 columns and one for the gap after the eighth, 49 in all;
    // three bytes fill 9, so 40 spaces bring the text column to the same place.
    EXPECT_EQ(HexDump("AB\x01"), "00000000  41 42 01 " + std::string(40, ' ') + "|AB.|\n");
}

TEST(ScriptedServer, ExactAndPredicateMatchesAnswerTheClient)
{
    ScriptedServer server;
    ASSERT_NE(server.Port(), 0);
    std::atomic<int> doneOnScript { 0 };
    server.Expect(kLogin, "login")
        .SendFrame(0x80000200u, U16(4) + U16(2), 1)
        .ExpectFrame(
            0x80000230u,
            [](const WireFrame& f, std::string& why) {
                // The reason is set even though the check passes; the empty report below shows
                // that it counts only on a failure.
                why = "answer " + std::to_string(f.payload.size());
                return f.hasStatus && f.status == 0 && f.payload == U32(7) + U32(1);
            },
            "answer")
        .ExpectFrame(520, nullptr, "ready")
        .Do([&] { doneOnScript = 1; });
    server.Start();
    Client client(server.Port());
    ASSERT_TRUE(client.Ok());
    ASSERT_TRUE(client.Write(kLogin));
    EXPECT_EQ(HexDump(client.ReadFrame()), HexDump(EncodeFrame(0x80000200u, U16(4) + U16(2), 1)));
    // Both frames go in one write, so the server has to find the boundary itself: 12 bytes of
    // header and 8 of payload, then the 8 of the empty frame 520.
    ASSERT_TRUE(client.Write(EncodeFrame(0x80000230u, U32(7) + U32(1), 0) + EncodeFrame(520, "")));
    EXPECT_TRUE(server.Finish()) << server.Report();
    EXPECT_EQ(doneOnScript.load(), 1);
    EXPECT_EQ(server.Report(), "");

    std::vector<WireFrame> got = server.Received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].id, 512u);
    EXPECT_EQ(got[0].len, 108u);
    EXPECT_FALSE(got[0].hasStatus);
    EXPECT_EQ(got[0].raw, kLogin);
    EXPECT_TRUE(got[1].hasStatus);
    EXPECT_EQ(got[1].payload, U32(7) + U32(1));
    EXPECT_EQ(got[2].raw, EncodeFrame(520, ""));
}

// Each mismatch fails the script, names the step and shows what came; the client is then let go.
TEST(ScriptedServer, MismatchesReportBothSides)
{
    // Same id and length as kLogin, so the first difference is the name's first letter at byte 8,
    // right after the header. The l in the expected dumps is the length 108, 0x6C, shown as text.
    const Bytes other = EncodeFrame(512, Padded("someone", 20) + Bytes(88, '\x01'));
    struct Case {
        const char* name;
        std::function<void(ScriptedServer&)> script;
        Bytes sent;
        std::vector<std::string> inReport;
    } cases[] = {
        { "exact", [](ScriptedServer& s) { s.Expect(kLogin, "login"); }, other,
            { "step 1 (expect \"login\"): the frame differs from byte 8",
                "expected, 116 bytes:", "received, 116 bytes:", "|....l...player..|", "|....l...someone.|" } },
        { "id", [](ScriptedServer& s) { s.ExpectFrame(520, nullptr, "ready"); }, EncodeFrame(513, "k"),
            { "frame 0x00000201 instead of 0x00000208", "received, 9 bytes:", "01 02 00 00 01 00 00 00  6b" } },
        { "check",
            [](ScriptedServer& s) {
                s.ExpectFrame(
                    513,
                    [](const WireFrame& f, std::string& why) {
                        why = "payload " + f.payload;
                        return false;
                    },
                    "keep-alive");
            },
            EncodeFrame(513, "k"), { "step 1 (expect frame \"keep-alive\"): frame 0x00000201: payload k" } },
        { "nothing", [](ScriptedServer& s) { s.ExpectNothing(300, "quiet"); }, "\x05\x06\x07",
            { "the client sent bytes within 300 ms", "05 06 07" } },
        { "close", [](ScriptedServer& s) { s.ExpectClose("bye"); }, EncodeFrame(514, ""),
            { "step 1 (expect close \"bye\")", "02 02 00 00 00 00 00 00" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server;
        server.Timeout(300);
        c.script(server);
        server.SendFrame(1, "never sent");
        server.Start();
        Client client(server.Port());
        ASSERT_TRUE(client.Write(c.sent));
        EXPECT_FALSE(server.Finish(5000));
        EXPECT_TRUE(server.Failed());
        const std::string report = server.Report();
        for (const std::string& part : c.inReport)
            EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
        EXPECT_EQ(client.EndOfStream(), 0) << "the script's send after the mismatch must not run";
    }
}

// A serving step takes frames of any id not ignored, answers each at once and sees the client go.
TEST(ScriptedServer, ServeAnswersAsFramesComeAndSeesTheEnd)
{
    // Filled by the serve body while the script runs and read only after Finish has returned, so
    // it needs no lock.
    std::vector<std::string> seen;
    ScriptedServer server;
    server.Ignore({ 513 }).Serve(
        [&](ScriptPeer& peer, std::string& why) {
            for (;;) {
                WireFrame f;
                // A silent client gives Timeout every 200 ms without ending the step; the loop is
                // left only on a close, a stop or a failed send.
                switch (peer.NextFrame(200, f)) {
                case ScriptPeer::Next::Frame:
                    seen.push_back(std::to_string(f.id));
                    if (!peer.SendNow(EncodeFrame(f.id | 0x80000000u, f.payload, 1)))
                        return false;
                    break;
                case ScriptPeer::Next::Timeout:
                    seen.push_back("quiet");
                    break;
                case ScriptPeer::Next::Closed:
                    return true;
                case ScriptPeer::Next::Stopped:
                    why = "stopped";
                    return false;
                }
            }
        },
        "echo");
    server.Start();
    Client client(server.Port());
    // The ignored 513 sits between two frames of the same write, so it must be dropped without
    // losing the one behind it.
    ASSERT_TRUE(client.Write(EncodeFrame(0xB003, "a") + EncodeFrame(513, "") + EncodeFrame(0xB016, "bc")));
    EXPECT_EQ(client.ReadFrame(), EncodeFrame(0x8000B003u, "a", 1));
    EXPECT_EQ(client.ReadFrame(), EncodeFrame(0x8000B016u, "bc", 1));
    // Longer than the body's 200 ms wait, so a Timeout is recorded before the close; a slow run
    // may add more, hence the lower bound on the count.
    SleepMs(300);
    client.Close();
    EXPECT_TRUE(server.Finish()) << server.Report();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::to_string(0xB003));
    EXPECT_EQ(seen[1], std::to_string(0xB016));
    EXPECT_EQ(seen[2], "quiet");

    // A body that gives up fails the script with its reason.
    ScriptedServer failing;
    failing.Serve(
        [](ScriptPeer&, std::string& why) {
            why = "no table";
            return false;
        },
        "table");
    failing.Start();
    Client other(failing.Port());
    EXPECT_FALSE(failing.Finish());
    EXPECT_NE(failing.Report().find("step 1 (serve \"table\"): no table"), std::string::npos) << failing.Report();
}

// A server that keeps listening takes a second client once the first has gone, its frames
// alone; without it, no second client is taken.
TEST(ScriptedServer, AServingStepTakesAnotherClientAfterTheFirst)
{
    for (const bool keep : { true, false }) {
        SCOPED_TRACE(keep);
        std::vector<std::string> seen;
        ScriptedServer server;
        if (keep)
            server.KeepListening();
        server.Serve(
            [&](ScriptPeer& peer, std::string&) {
                // Here clients counts closed connections. The first close makes it 1 and the loop
                // goes on only if AcceptAgain gets another client; the second makes it 2 and ends
                // the step. Closed is tested first, so a timeout or a stop is not counted and
                // returns false.
                for (int clients = 0; clients < 2;) {
                    WireFrame f;
                    const ScriptPeer::Next got = peer.NextFrame(2000, f);
                    if (got == ScriptPeer::Next::Frame) {
                        seen.push_back(f.payload);
                        peer.SendNow(EncodeFrame(f.id | 0x80000000u, f.payload, 1));
                    } else if (got != ScriptPeer::Next::Closed || ++clients == 2 || !peer.AcceptAgain(2000)) {
                        return got == ScriptPeer::Next::Closed;
                    }
                }
                return true;
            },
            "two clients");
        server.Start();
        {
            Client first(server.Port());
            ASSERT_TRUE(first.Write(EncodeFrame(0xB003, "one")));
            EXPECT_EQ(first.ReadFrame(), EncodeFrame(0x8000B003u, "one", 1));
        }
        Client second(server.Port());
        if (keep) {
            ASSERT_TRUE(second.Write(EncodeFrame(0xB003, "two")));
            EXPECT_EQ(second.ReadFrame(), EncodeFrame(0x8000B003u, "two", 1));
            second.Close();
            EXPECT_TRUE(server.Finish()) << server.Report();
            EXPECT_EQ(seen, (std::vector<std::string> { "one", "two" }));
        } else {
            EXPECT_FALSE(second.Ok()) << "the port is closed after the first client";
            // AcceptAgain fails after the first close, yet the body returns true, because what it
            // got was Closed.
            EXPECT_TRUE(server.Finish()) << server.Report();
        }
    }
}

TEST(ScriptedServer, FramesSplitBothWaysAreReassembledAndCut)
{
    // 12 bytes of header, status word included, and 40 of payload. Cut at offsets 1, 8 and 12, the
    // 52 bytes go out as pieces of 1, 7, 4 and 40.
    const Bytes reply = EncodeFrame(0x80000200u, Bytes(40, 'r'), 1);
    ScriptedServer server;
    server.Expect(kLogin, "login byte by byte")
        .Expect(EncodeFrame(520, ""), "first of two in one write")
        .Expect(EncodeFrame(0x80000233u, "ab", 1), "second of two")
        .Send(reply, { 1, 8, 12 }, 150);
    server.Start();
    Client client(server.Port());
    for (size_t i = 0; i < kLogin.size(); ++i) {
        ASSERT_TRUE(client.Write(kLogin.substr(i, 1)));
        // The pauses cover the eight bytes of the header and the first five of the payload, so the
        // server is likely to see the header in parts. The other 103 bytes follow without a pause.
        if (i < 13)
            SleepMs(2);
    }
    ASSERT_TRUE(client.Write(EncodeFrame(520, "") + EncodeFrame(0x80000233u, "ab", 1)));

    // Each piece shows up alone before the next is sent.
    Bytes got;
    for (size_t size : { 1u, 7u, 4u, 40u }) {
        ASSERT_TRUE(client.Readable(3000));
        // Lets a piece arrive in full before it is counted. The script's gap of 150 must stay well
        // above this, or two pieces would be counted together.
        SleepMs(10);
        EXPECT_EQ(client.Waiting(), static_cast<int>(size));
        got += client.Read(size);
    }
    EXPECT_EQ(got, reply);
    EXPECT_TRUE(server.Finish()) << server.Report();
    EXPECT_EQ(server.Received().size(), 3u);
}

TEST(ScriptedServerConcurrency, MarksSyncsAndReleases)
{
    ScriptedServer server;
    server.Mark("connected")
        .Sync("go")
        .SendFrame(0xB001, "table")
        .Sync("early") // released before the script gets here
        .Mark("end");
    server.Start();
    Client client(server.Port());
    EXPECT_TRUE(server.WaitReached("connected"));
    EXPECT_FALSE(server.WaitReached("end", 100));
    EXPECT_FALSE(client.Readable(100)) << "held at the sync";
    // Released ahead of its step: the name has to be remembered, or the script would later stop at
    // this sync until it timed out.
    server.Release("early");
    server.Release("go");
    EXPECT_EQ(client.ReadFrame(), EncodeFrame(0xB001, "table"));
    EXPECT_TRUE(server.WaitReached("end"));
    EXPECT_TRUE(server.Finish()) << server.Report();

    // A mark after the end of the script is never reached, and nobody waits for it.
    const long long start = NowMs();
    EXPECT_FALSE(server.WaitReached("missing", 5000));
    EXPECT_LT(NowMs() - start, 1000);
}

TEST(ScriptedServerConcurrency, ReceivedWhileTheClientSends)
{
    ScriptedServer server;
    // Ignored frames are passed over by the script but still recorded, which is why 51 are counted
    // below: 50 of id 513 and one of id 520.
    server.Ignore({ 513 }).Expect(EncodeFrame(520, ""), "ready after keep-alives").ExpectClose("end");
    server.Start();
    Client client(server.Port());
    std::thread sender([&] {
        for (int i = 0; i < 50; ++i)
            client.Write(EncodeFrame(513, ""));
        client.Write(EncodeFrame(520, ""));
        client.Close();
    });
    size_t seen = 0;
    const long long until = NowMs() + 5000;
    // Received is read here while the script may still be adding to it. A failed script or 5000 ms
    // ends the loop, so a lost frame shows as a failed check and not as a hang.
    while (seen < 51 && !server.Failed() && NowMs() < until) {
        seen = server.Received().size();
        SleepMs(1);
    }
    sender.join();
    EXPECT_TRUE(server.Finish()) << server.Report();
    EXPECT_EQ(server.Received().size(), 51u);
}

TEST(ScriptedServer, ClientEndsOrderlyOrByReset)
{
    for (bool reset : { false, true }) {
        SCOPED_TRACE(reset ? "reset" : "orderly");
        ScriptedServer server;
        // One step covers both ways to go: a reset by the client counts as a close as well.
        server.ExpectClose("client gone");
        server.Start();
        Client client(server.Port());
        SleepMs(20);
        if (reset)
            client.Reset();
        else
            client.Close();
        EXPECT_TRUE(server.Finish()) << server.Report();
    }
}

TEST(ScriptedServer, ServerClosesOrderlyOrByReset)
{
    for (bool reset : { false, true }) {
        SCOPED_TRACE(reset ? "reset" : "orderly");
        ScriptedServer server;
        server.SendFrame(549, "bye");
        // A reset can make the receiver lose data it has not read yet, so the script holds until
        // the client has the frame. An orderly close still delivers what was sent before it and
        // needs no hold.
        if (reset)
            server.Sync("read").Reset();
        else
            server.Close().ExpectClose("the client answers the close");
        server.Start();
        Client client(server.Port());
        EXPECT_EQ(client.ReadFrame(), EncodeFrame(549, "bye"));
        server.Release("read");
        EXPECT_EQ(client.EndOfStream(), reset ? -ECONNRESET : 0);
        client.Close();
        EXPECT_TRUE(server.Finish()) << server.Report();
    }
}

// Every wait is bounded: a missing client, frame, release or end fails the script in its time.
TEST(ScriptedServer, TimeOutsAreMismatches)
{
    struct Case {
        const char* name;
        bool connect;
        std::function<void(ScriptedServer&)> script;
        const char* inReport;
    } cases[] = {
        { "connect", false, [](ScriptedServer& s) { s.Timeout(100).ExpectClose("x"); }, "no client connected to port" },
        { "frame", true, [](ScriptedServer& s) { s.Timeout(100).Expect(kLogin, "login"); },
            "step 1 (expect \"login\"): no frame within 100 ms" },
        { "partial frame", true, [](ScriptedServer& s) { s.Timeout(100).ExpectFrame(512, nullptr, "login"); },
            "no frame within 100 ms (wanted frame 0x00000200)\n  received, 5 bytes:" },
        { "sync", true, [](ScriptedServer& s) { s.Timeout(100).Sync("never"); }, "not released within 100 ms" },
        { "close", true, [](ScriptedServer& s) { s.Timeout(100).ExpectClose("x"); },
            "the client did not close within 100 ms" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server;
        c.script(server);
        server.Start();
        // Declared outside the branch so that the connection stays open through Finish; a client
        // that went away would give the steps a close instead of the silence they are to time out
        // on.
        std::unique_ptr<Client> client;
        if (c.connect) {
            client = std::make_unique<Client>(server.Port());
            // Five bytes are fewer than the eight of a header, so no frame is ever complete, and
            // the report has to show what did come.
            if (std::string(c.name) == "partial frame")
                client->Write(kLogin.substr(0, 5));
        }
        const long long start = NowMs();
        EXPECT_FALSE(server.Finish(3000));
        // Finish itself would wait 3000 ms, so an end before 2000 shows that the script's own
        // limit of 100 stopped it.
        EXPECT_LT(NowMs() - start, 2000);
        EXPECT_NE(server.Report().find(c.inReport), std::string::npos) << server.Report();
    }
}

TEST(ScriptedServer, FinishAndDestructorStopALongScript)
{
    ScriptedServer server;
    // Neither limit can run out during the test, so the script ends only by being stopped. Timeout
    // is a setting and not a step, which makes the mark step 1 and the pause step 2.
    server.Timeout(60000).Mark("in").Pause(60000);
    server.Start();
    Client client(server.Port());
    // Without this wait, Finish could find the script at an earlier point and report another step.
    ASSERT_TRUE(server.WaitReached("in"));
    long long start = NowMs();
    EXPECT_FALSE(server.Finish(100));
    EXPECT_LT(NowMs() - start, 2000);
    EXPECT_NE(server.Report().find("did not finish within 100 ms; it was at step 2 (pause)"), std::string::npos)
        << server.Report();

    start = NowMs();
    {
        // Finish is not called here: leaving the scope has to end the script, though its step may
        // wait 60000 ms.
        ScriptedServer waiting;
        waiting.Timeout(60000).Expect(kLogin, "never comes");
        waiting.Start();
        Client idle(waiting.Port());
        SleepMs(20);
    }
    EXPECT_LT(NowMs() - start, 2000);

    // With no Start there is no script to wait for, but Finish still counts that as a failure and
    // leaves a reason.
    ScriptedServer never;
    EXPECT_FALSE(never.Finish(10));
    EXPECT_NE(never.Report().find("never started"), std::string::npos);
}

} // namespace
