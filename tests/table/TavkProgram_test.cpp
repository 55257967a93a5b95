// The built program as the hall starts it, against the scripted server: the registry and the
// display come from the test launcher's environment, the platform folder from the hall.
#include "table/GameMsg.h"
#include "table/GameMsgRecords.h"
#include "table/program_folder.h"
#include "testserver/program.h"
#include "testserver/xvfb.h"
#include "tools/tablesrv/TableRecords.h"
#include "tools/testserver/ScriptedServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using tavktest::ScriptedServer;

std::string BinFolder()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return self.substr(0, self.rfind('/'));
}

tavktest::Bytes LoginReply()
{
    using namespace tavktest;
    Bytes p = U16(4) + U16(2);
    const char* names[] = { "player", "south", "west", "north" };
    for (int i = 0; i < 4; ++i)
        p += U32(1001 + i) + Padded(names[i], 20) + Padded(names[i], 20) + U32(0);
    return p + U32(0);
}

std::vector<std::string> HallArguments(int seat, uint16_t port)
{
    return { std::to_string(seat), "player", "Player", "-", "0", "-", "127.0.0.1", std::to_string(port), "-",
        "127.0.0.1", "0", "-", "0" };
}

// The program in a program folder of the test's, with a registry of its own into which the hall
// wrote the platform folder. The program's log stays in that folder.
class TavkProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.Ok());
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            m_strOldCwd = cwd;
        const char* config = std::getenv("ZEKORA_CONFIG_DIR");
        m_strOldConfig = config ? config : "";
        setenv("ZEKORA_CONFIG_DIR", m_folder.Config().c_str(), 1);
        ASSERT_EQ(0, chdir(m_folder.Bin().c_str()));
        testing_ts::Program hall((BinFolder() + "/tavk_hall").c_str(), { m_folder.Platform() });
        ASSERT_EQ(0, hall.Wait(10000)) << hall.Errors();
    }
    void TearDown() override
    {
        setenv("ZEKORA_CONFIG_DIR", m_strOldConfig.c_str(), 1);
        if (chdir(m_strOldCwd.c_str()) != 0)
            std::perror("chdir");
    }
    std::string Tavk() const { return m_folder.Bin() + "/tavk"; }

    testing_ts::ProgramFolder m_folder { BinFolder() };
    std::string m_strOldCwd;
    std::string m_strOldConfig;
};

// It logs in and sends the start-up message once its window is up.
TEST_F(TavkProgramTest, LogsInAndSendsTheStartUpMessage)
{
    ScriptedServer server;
    server.Timeout(30000)
        .ExpectFrame(512, nullptr, "login")
        .SendFrame(0x80000200, LoginReply(), 1)
        .Ignore({ 513 })
        .ExpectFrame(520, nullptr, "start-up message")
        .Mark("ready");
    server.Start();
    testing_ts::Program tavk(Tavk().c_str(), HallArguments(1, server.Port()));
    EXPECT_TRUE(server.WaitReached("ready", 30000)) << server.Report() << tavk.Errors();
}

// Seat 9 (seat 8 after the count) is no seat of the table: start-up ends, after its box's
// count-down, before the program connects, and the program exits 1.
TEST_F(TavkProgramTest, AFailedStartExitsWithOne)
{
    ScriptedServer server;
    server.Timeout(30000).Mark("connected");
    server.Start();
    testing_ts::Program tavk(Tavk().c_str(), HallArguments(9, server.Port()));
    EXPECT_EQ(1, tavk.Wait(30000)) << tavk.Errors();
    EXPECT_FALSE(server.WaitReached("connected", 100)) << server.Report();
}

// SIGTERM and SIGINT end the message loop on either display (SDL must not take them): the
// program closes its connection and exits 0 instead of dying of the signal.
TEST_F(TavkProgramTest, ATerminationSignalEndsItCleanly)
{
    const char* old = std::getenv("TAVK_DISPLAY");
    const std::string oldDisplay = old ? old : "";
    struct Case {
        const char* display;
        int sig;
    };
    for (const Case c : { Case { "headless", SIGTERM }, Case { "sdl", SIGTERM }, Case { "headless", SIGINT } }) {
        SCOPED_TRACE(std::string(c.display) + " " + strsignal(c.sig));
        setenv("TAVK_DISPLAY", c.display, 1);
        ScriptedServer server;
        server.Timeout(30000)
            .ExpectFrame(512, nullptr, "login")
            .SendFrame(0x80000200, LoginReply(), 1)
            .Ignore({ 513 })
            .ExpectFrame(520, nullptr, "start-up message")
            .Mark("ready")
            .ExpectClose("the client's close");
        server.Start();
        testing_ts::Program tavk(Tavk().c_str(), HallArguments(1, server.Port()));
        ASSERT_TRUE(server.WaitReached("ready", 30000)) << server.Report() << tavk.Errors();
        tavk.Signal(c.sig);
        EXPECT_EQ(0, tavk.Wait(5000)) << tavk.Errors();
        EXPECT_TRUE(server.Finish(5000)) << server.Report();
    }
    setenv("TAVK_DISPLAY", oldDisplay.c_str(), 1);
}

// Headless, nobody can answer the box of a failed start-up: its text goes to standard error and
// the program ends at once.
TEST_F(TavkProgramTest, ABadLaunchOnTheHeadlessDisplayEndsAtOnceWithItsBoxOnStandardError)
{
    testing_ts::Program tavk(Tavk().c_str(), { "bogus" });
    const int rc = tavk.Wait(5000);
    EXPECT_NE(0, rc);
    EXPECT_NE(-1, rc) << "still running";
    const std::string errors = tavk.Errors();
    EXPECT_NE(std::string::npos, errors.find(reinterpret_cast<const char*>(u8"启动参数错误，请从游戏大厅进入游戏！")))
        << errors;
}

// A start-up that fails ends the program with status 1 within this limit of its start (an
// unseen box answers at once); the sanitizers' builds start slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kFailedStartEndsWithinMs = 10000;
#else
constexpr int kFailedStartEndsWithinMs = 2000;
#endif

// A start that must fail: the program, started with these arguments (the hall's for seat 1 by
// default) against a table server of its own, ends within the limit with status 1 and no login
// reaches the server. What it wrote to standard error.
std::string FailedStart(const std::string& tavk, std::vector<std::string> args = {})
{
    ScriptedServer server;
    server.Timeout(30000).Mark("connected");
    server.Start();
    testing_ts::Program program(tavk.c_str(), args.empty() ? HallArguments(1, server.Port()) : args);
    const int rc = program.Wait(kFailedStartEndsWithinMs);
    if (rc == -1) {
        ADD_FAILURE() << "still running after " << kFailedStartEndsWithinMs << " ms";
        program.Signal(SIGKILL);
        program.Wait(5000);
    } else {
        EXPECT_EQ(1, rc);
    }
    EXPECT_FALSE(server.WaitReached("connected", 100)) << server.Report();
    return program.Errors();
}

bool Holds(const std::string& text, const char8_t* part)
{
    return text.find(reinterpret_cast<const char*>(part)) != std::string::npos;
}

// Started by hand from the program folder, headless, without the hall (so the platform folder
// is not known): the owner-draw library's boxes and the start-up's box that names the skin are
// written out and the program ends. The library's box used to wait for a press nobody could make.
TEST_F(TavkProgramTest, StartedByHandWithoutTheHallItSaysWhyAndEnds)
{
    ASSERT_EQ(0, std::system(("rm -rf '" + m_folder.Config() + "'/*").c_str()));
    const std::string errors = FailedStart(Tavk(), { "x" });
    EXPECT_TRUE(Holds(errors, u8"TAVK: 无法找到配置文件，初始化自绘控件类库失败！")) << errors;
    EXPECT_TRUE(Holds(errors, u8"TAVK: 文件 \\odctrls\\TAVK_skn.ini 无法载入，游戏不能启动。")) << errors;
}

// A file the table needs that is missing or broken ends start-up before the connection, headless
// too, with the box that names it on standard error: the owner-draw skin and its resource library
// in the platform folder, the fan-order file and the dialog skin in the program folder. Each used
// to log in first, then end without a word or play on without its skin.
TEST_F(TavkProgramTest, AMissingOrBrokenFileEndsStartUpBeforeTheLoginWithItsName)
{
    struct Case {
        const char* what;
        const char* file; // below the test's folder
        bool removed;
        std::string content; // else in the link's place
        const char8_t* named; // in the box's text
    };
    const Case cases[] = {
        { "no owner-draw skin", "platform/odctrls/TAVK_skn.ini", true, "", u8"odctrls\\TAVK_skn.ini 无法载入" },
        { "an owner-draw skin of one line of garbage", "platform/odctrls/TAVK_skn.ini", false, "garbage\n",
            u8"odctrls\\TAVK_skn.ini 无法载入" },
        { "an owner-draw skin with a zero byte", "platform/odctrls/TAVK_skn.ini", false,
            std::string("[ODComboBox]\n\0\n", 15), u8"odctrls\\TAVK_skn.ini 无法载入" },
        { "no owner-draw resource library", "platform/odctrls/ODCtrlRes.dll", true, "",
            u8"odctrls\\ODCtrlRes.dll 无法载入" },
        { "no fan-order file", "bin/fans.dat", true, "", u8"文件 .\\fans.dat 无法载入" },
        { "an empty fan-order file", "bin/fans.dat", false, "", u8"文件 .\\fans.dat 无法载入" },
        { "a dialog skin of one line of garbage", "bin/TAVK.thm", false, "garbage\n", u8"bin\\TAVK.thm 无法载入" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_ts::ProgramFolder folder(BinFolder());
        ASSERT_TRUE(folder.Ok());
        ASSERT_TRUE(c.removed ? folder.Remove(c.file) : folder.Put(c.file, c.content));
        setenv("ZEKORA_CONFIG_DIR", folder.Config().c_str(), 1);
        ASSERT_EQ(0, chdir(folder.Bin().c_str()));
        testing_ts::Program hall((BinFolder() + "/tavk_hall").c_str(), { folder.Platform() });
        ASSERT_EQ(0, hall.Wait(10000)) << hall.Errors();
        const std::string errors = FailedStart(folder.Bin() + "/tavk");
        EXPECT_TRUE(Holds(errors, c.named)) << errors;
        EXPECT_TRUE(Holds(errors, u8"游戏不能启动。")) << errors;
    }
}

// Settings and arguments the program does not take are refused with a line that says what it
// takes, before anything else: it used to run on something else (TAVK_DISPLAY=SDL without a
// window, a 640 x 480 screen cutting off the table, no Chinese text at all without its fonts) or,
// for its arguments, to say nothing on the terminal.
TEST_F(TavkProgramTest, SettingsAndArgumentsItDoesNotTakeAreRefusedWithALine)
{
    const std::string fonts = m_folder.Config() + "/fonts.conf";
    ASSERT_TRUE(m_folder.Put("config/fonts.conf",
        "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + m_folder.Config() + "/no-fonts</dir><cachedir>"
            + m_folder.Config() + "/font-cache</cachedir></fontconfig>\n"));
    struct Case {
        const char* variable; // set for the case, or null
        std::string value;
        std::vector<std::string> args; // empty: the hall's
        std::vector<const char8_t*> lines;
    };
    const Case cases[] = {
        { "TAVK_DISPLAY", "SDL", {}, { u8"TAVK: TAVK_DISPLAY=SDL is no display: use sdl (the default) or headless" } },
        { "TAVK_SCREEN", "640x480", {},
            { u8"TAVK: TAVK_SCREEN=640x480 is smaller than the table's smaller layout: it needs at least 800x600" } },
        { "FONTCONFIG_FILE", fonts, {},
            { u8"TAVK: no usable CJK font: ", u8"install the packages fonts-wqy-zenhei and fonts-arphic-ukai" } },
        { nullptr, "", { "--help" },
            { u8"TAVK: --help is no option", u8"usage: tavk SEAT USER NICKNAME", u8"   or: tavk BLOCK",
                u8"TAVK: 启动参数错误，请从游戏大厅进入游戏！" } },
        { nullptr, "", { "1", "player" },
            { u8"TAVK: 2 launch arguments: the hall gives 13 or 14", u8"usage: tavk SEAT" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable ? c.variable : c.args[0]);
        const char* old = c.variable ? std::getenv(c.variable) : nullptr;
        const std::string saved = old ? old : "";
        if (c.variable)
            setenv(c.variable, c.value.c_str(), 1);
        const std::string errors = FailedStart(Tavk(), c.args);
        if (c.variable && old)
            setenv(c.variable, saved.c_str(), 1);
        else if (c.variable)
            unsetenv(c.variable);
        for (const char8_t* line : c.lines)
            EXPECT_TRUE(Holds(errors, line)) << reinterpret_cast<const char*>(line) << "\n" << errors;
    }
}

// A hostile server on loopback: records that open boxes while others are up, and floods of
// them. The client stays up with little memory, and a termination signal ends it cleanly within
// a second whatever boxes are up. It runs on an X server of its own, where a person could see
// the boxes, so that they stay up until answered or counted down.
class HostileServerTest : public TavkProgramTest {
protected:
    void SetUp() override
    {
        TavkProgramTest::SetUp();
        if (std::system("command -v Xvfb >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "Xvfb is missing (scripts/packages.txt lists it)";
        ASSERT_TRUE(m_x.Start()) << "Xvfb did not start";
        for (const char* name : { "DISPLAY", "TAVK_DISPLAY", "SDL_VIDEODRIVER" })
            if (const char* v = std::getenv(name))
                m_saved.emplace_back(name, v);
        setenv("DISPLAY", m_x.Display().c_str(), 1);
        unsetenv("TAVK_DISPLAY");
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    void TearDown() override
    {
        for (const char* name : { "DISPLAY", "TAVK_DISPLAY", "SDL_VIDEODRIVER" })
            unsetenv(name);
        for (const auto& [name, value] : m_saved)
            setenv(name.c_str(), value.c_str(), 1);
        TavkProgramTest::TearDown();
    }
    testing_ts::Xvfb m_x;
    std::vector<std::pair<std::string, std::string>> m_saved;

    // The login, the start-up message and a table of four set up.
    static void SetUpTable(ScriptedServer& server)
    {
        tavktest::BaseInfo info;
        info.tileSets = 0x1F;
        info.stacksPerGrab = 2;
        info.grabPasses = 3;
        info.bankerSkip = 3;
        for (const char* name : { "player", "south", "west", "north" }) {
            tavktest::TableSeat seat;
            seat.userName = seat.secondName = name;
            info.seats.push_back(seat);
        }
        const int order[4] = { 3, 2, 1, 0 };
        server.Timeout(30000)
            .ExpectFrame(512, nullptr, "login")
            .SendFrame(0x80000200, LoginReply(), 1)
            .Ignore({ 513, GAMEMSG_PLAYER_VOICE })
            .ExpectFrame(520, nullptr, "start-up message")
            .Send(tavktest::EncodeBaseInfo(info))
            .Send(tavktest::EncodeGameConfig(0, 0))
            .Send(tavktest::EncodeSeatOrder(order, 0, 0x0F0E0C08));
    }
    static tavktest::Bytes Snapshot()
    {
        return tavktest::EncodeFrame(GAMEMSG_TABLE_SNAPSHOT, tavktest::Bytes(SNAPSHOT_BYTES, '\0'));
    }
    static tavktest::Bytes NoBeans() { return tavktest::EncodeFrame(GAMEMSG_NO_BEANS, ""); }
    // A failed exchange: status 0, the name and two balances.
    static tavktest::Bytes FailedExchange()
    {
        return tavktest::EncodeFrame(
            GAMEMSG_EXCHANGE_REPLY, tavktest::Padded("player", 20) + tavktest::Bytes(8, '\0'), 0);
    }
    // The address sanitizer's shadow and its quarantine of freed blocks add to every figure, and
    // its leak check at exit scans all of that memory.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr long kPeakLimitKb = 320 * 1024;
    static constexpr int kEndLimitMs = 5000;
#else
    static constexpr long kPeakLimitKb = 150 * 1024;
    static constexpr int kEndLimitMs = 1000;
#endif
    // Up with its peak memory below the limit, then ended by SIGTERM within a second (the
    // sanitizer's limit under it) with exit 0.
    static void EndsCleanlyOnSigterm(testing_ts::Program& tavk)
    {
        ASSERT_GT(tavk.Pid(), 0);
        const long peakKb = tavk.StatusKb("VmHWM");
        const long rssKb = tavk.StatusKb("VmRSS");
        std::printf("rss %ld kB\n", rssKb);
        EXPECT_GT(peakKb, 0);
        EXPECT_LT(peakKb, kPeakLimitKb);
        const long long start = testing_ts::NowMs();
        tavk.Signal(SIGTERM);
        const int rc = tavk.Wait(kEndLimitMs);
        const long long ms = testing_ts::NowMs() - start;
        EXPECT_EQ(0, rc) << "after " << ms << " ms";
        if (rc == -1)
            tavk.Wait(10000);
        std::printf("peak %ld kB, ended %lld ms after SIGTERM\n", peakKb, ms);
    }
};

// The snapshot's question has no count-down; a "no beans" record a second later waits behind it
// (it used to open inside the question's modal loop and, at the end of its count-down, close the
// table under the question's handler).
TEST_F(HostileServerTest, ANoBeansRecordWhileTheSnapshotsQuestionIsUp)
{
    ScriptedServer server;
    SetUpTable(server);
    server.Send(Snapshot()).Pause(1000).Send(NoBeans()).Mark("sent").Timeout(60000).ExpectClose("the client's close");
    server.Start();
    testing_ts::Program tavk(Tavk().c_str(), HallArguments(1, server.Port()));
    ASSERT_TRUE(server.WaitReached("sent", 30000)) << server.Report();
    // Past the count-down of the box that now waits.
    testing_ts::SleepMs(11500);
    EndsCleanlyOnSigterm(tavk);
    EXPECT_TRUE(server.Finish(5000)) << server.Report();
}

// Two "no beans" records: the second waits; the first's end leaves and closes the table, and the
// program ends by itself with exit 0 (the second used to close the table under the first).
TEST_F(HostileServerTest, TwoNoBeansRecordsLeaveOnceAndEndTheProgram)
{
    ScriptedServer server;
    SetUpTable(server);
    server.Send(NoBeans() + NoBeans())
        .Timeout(30000)
        .ExpectFrame(514, nullptr, "the leave")
        .ExpectClose("the client's close");
    server.Start();
    testing_ts::Program tavk(Tavk().c_str(), HallArguments(1, server.Port()));
    EXPECT_EQ(0, tavk.Wait(30000));
    EXPECT_TRUE(server.Finish(5000)) << server.Report();
}

// Floods of box records: 3,000 empty snapshots (6.9 MB) and 3,000 failed exchanges, each handled
// whole (the settings query behind them is answered), then a termination signal; and the signal
// while such a flood still comes in.
TEST_F(HostileServerTest, FloodsOfBoxRecordsAndATerminationSignal)
{
    for (const tavktest::Bytes& record : { Snapshot(), FailedExchange() }) {
        SCOPED_TRACE(record.size());
        tavktest::Bytes flood;
        for (int i = 0; i < 3000; ++i)
            flood += record;
        {
            ScriptedServer server;
            SetUpTable(server);
            server.Send(flood + tavktest::EncodeFrame(GAMEMSG_QUERY_SETTINGS, ""))
                .Timeout(60000)
                .ExpectFrame(GAMEMSG_SETTINGS_REPLY, nullptr, "the settings, answered after the flood")
                .Mark("handled")
                .ExpectClose("the client's close");
            server.Start();
            testing_ts::Program tavk(Tavk().c_str(), HallArguments(1, server.Port()));
            ASSERT_TRUE(server.WaitReached("handled", 60000)) << server.Report();
            EndsCleanlyOnSigterm(tavk);
            EXPECT_TRUE(server.Finish(5000)) << server.Report();
        }
        ScriptedServer server;
        SetUpTable(server);
        server.Mark("flooding").Send(flood + flood + flood);
        server.Start();
        testing_ts::Program tavk(Tavk().c_str(), HallArguments(1, server.Port()));
        ASSERT_TRUE(server.WaitReached("flooding", 30000)) << server.Report();
        testing_ts::SleepMs(300);
        EndsCleanlyOnSigterm(tavk);
    }
}

// A burst of 3,000 hand results (a drawn hand each, with its result window, score row, sound and
// answer) stays small: every result is answered, and so is the settings query behind them, and
// the peak stays below the limit.
TEST_F(HostileServerTest, ABurstOfHandResultsStaysSmall)
{
    tavktest::HandResult result;
    result.drawn = 1;
    result.countdown = 10;
    for (std::vector<int>& hand : result.hands)
        hand = { 0x001, 0x011, 0x021, 0x031, 0x041, 0x051, 0x061, 0x071, 0x081, 0x101, 0x111, 0x121, 0x131 };
    const tavktest::Bytes one = tavktest::EncodeHandResult(result);
    tavktest::Bytes burst;
    for (int i = 0; i < 3000; ++i)
        burst += one;
    ScriptedServer server;
    SetUpTable(server);
    server.Send(burst + tavktest::EncodeFrame(GAMEMSG_QUERY_SETTINGS, ""))
        .Ignore({ 513, GAMEMSG_PLAYER_VOICE, GAMEMSG_HAND_RESULT_REPLY })
        .Timeout(120000)
        .ExpectFrame(GAMEMSG_SETTINGS_REPLY, nullptr, "the settings")
        .Mark("handled")
        .ExpectClose("the client's close");
    server.Start();
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's quarantine would keep a quarter gigabyte of the burst's freed blocks.
    const char* old = std::getenv("ASAN_OPTIONS");
    const std::string saved = old ? old : "";
    setenv("ASAN_OPTIONS", (saved + (saved.empty() ? "" : ":") + "quarantine_size_mb=32").c_str(), 1);
#endif
    testing_ts::Program tavk((BinFolder() + "/tavk").c_str(), HallArguments(1, server.Port()));
#if defined(__SANITIZE_ADDRESS__)
    setenv("ASAN_OPTIONS", saved.c_str(), 1);
#endif
    ASSERT_TRUE(server.WaitReached("handled", 120000)) << server.Report();
    // Every result answered: the whole burst went through the table.
    auto answered = [&] {
        size_t n = 0;
        for (const tavktest::WireFrame& f : server.Received())
            n += f.id == GAMEMSG_HAND_RESULT_REPLY;
        return n;
    };
    for (int i = 0; i < 1200 && answered() < 3000; ++i)
        testing_ts::SleepMs(100);
    EXPECT_EQ(3000u, answered());
    EndsCleanlyOnSigterm(tavk);
    EXPECT_TRUE(server.Finish(5000)) << server.Report();
}

// A pause of the server's records (one of 0x7FFFFFFF ms, or a flood of two-second ones) holds
// the game's records, not what the connection itself needs: the address query and the settings
// query behind it are answered within a second.
TEST_F(HostileServerTest, APauseHoldsTheRecordsButNotTheAddressAndSettingsQueries)
{
    tavktest::Bytes flood;
    for (int i = 0; i < 1000; ++i)
        flood += tavktest::EncodeNotice(NOTICE_PAUSE, 2000);
    for (const tavktest::Bytes& pause : { tavktest::EncodeNotice(NOTICE_PAUSE, 0x7FFFFFFF), flood }) {
        SCOPED_TRACE(pause.size());
        ScriptedServer server;
        SetUpTable(server);
        server.Send(pause)
            .Pause(500)
            .Send(tavktest::EncodeFrame(PLATMSG_QUERY_ADDR, "") + tavktest::EncodeFrame(GAMEMSG_QUERY_SETTINGS, ""))
            .Timeout(1000)
            .ExpectFrame(PLATMSG_ADDR_REPLY, nullptr, "the address, during the pause")
            .ExpectFrame(GAMEMSG_SETTINGS_REPLY, nullptr, "the settings, during the pause")
            .Mark("answered")
            .Timeout(30000)
            .ExpectClose("the client's close");
        server.Start();
        testing_ts::Program tavk((BinFolder() + "/tavk").c_str(), HallArguments(1, server.Port()));
        EXPECT_TRUE(server.WaitReached("answered", 30000)) << server.Report();
        EndsCleanlyOnSigterm(tavk);
        EXPECT_TRUE(server.Finish(5000)) << server.Report();
    }
}

// Without a display and without TAVK_DISPLAY=headless the program says why and exits 1 before
// it connects.
TEST_F(TavkProgramTest, WithoutADisplayItExitsWithOneBeforeConnecting)
{
    ScriptedServer server;
    server.Timeout(30000).Mark("connected");
    server.Start();
    const std::string display = getenv("TAVK_DISPLAY") ? getenv("TAVK_DISPLAY") : "";
    const std::string driver = getenv("SDL_VIDEODRIVER") ? getenv("SDL_VIDEODRIVER") : "";
    unsetenv("TAVK_DISPLAY");
    setenv("SDL_VIDEODRIVER", "nonexistent", 1);
    testing_ts::Program tavk(Tavk().c_str(), HallArguments(1, server.Port()));
    setenv("TAVK_DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
    EXPECT_EQ(1, tavk.Wait(30000));
    const std::string errors = tavk.Errors();
    EXPECT_NE(std::string::npos, errors.find("cannot open a display: ")) << errors;
    EXPECT_NE(std::string::npos, errors.find("; set TAVK_DISPLAY=headless to run without one")) << errors;
    EXPECT_FALSE(server.WaitReached("connected", 500)) << server.Report();
}

} // namespace
