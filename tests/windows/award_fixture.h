// The award, multiplier and refused-win windows on a table the set-up made: the game windows
// installed (the help's requests recorded), four seats from the base information with the own
// seat 0 at the bottom, the test clock, and a loopback connection whose server end reads what the
// windows send (FrameTest::Sent).
#pragma once

#include "host/display/headless.h"
#include "platform/zksocket_fixture.h"
#include "table/GameMsg.h"
#include "table/MahjongClientObj.h"
#include "table/MahjongClientPlayer.h"
#include "table/frame_fixture.h"
#include "tools/tablesrv/TableRecords.h"
#include "windows/GameWindowSet.h"

#include <cstring>
#include <string>
#include <vector>

namespace award_test {

// The installed set, with the fans the help was asked to open at.
class HelpRecordingSet : public CGameWindowSet {
public:
    void ShowHelp(CWnd*, int nFan) override { vHelp.push_back(nFan); }
    std::vector<int> vHelp;
};

class AwardWindowsTest : public frame_test::FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        host::EnableTestClock(true, 3000000);
        SetGameWindows(&m_set);
        m_pApp->m_bPlayer = 1;
        m_pApp->m_nPlayerCount = 4;
        MakeFrame();
        Connect();
        tavktest::BaseInfo info;
        info.tileSets = 0x1F;
        info.stacksPerGrab = m_nStacksPerGrab;
        info.grabPasses = m_nGrabPasses;
        for (int i = 0; i < 4; ++i)
            info.seats.push_back({ "player" + std::to_string(i), "nick", i, 100, 0, 20 });
        Feed(tavktest::EncodeBaseInfo(info));
        const int order[4] = { 3, 2, 1, 0 };
        Feed(tavktest::EncodeSeatOrder(order, 0, 0));
        Sent(); // the voice pack
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        SetGameWindows(nullptr);
    }

    void Feed(const tavktest::Bytes& frame) { frame_test::FeedTo(m_pFrame.get(), frame); }
    // The table's time moves on by ms, the windows' timers ticking on the way.
    static void Advance(DWORD ms) { host::display::AdvanceClock(ms); }
    CMahjongClientObj* Game() { return m_pFrame->GetMahJongObj(); }
    CMahjongClientPlayer* Own() { return Game()->GetClientPlayer(0); }

    HelpRecordingSet m_set;
    // The deal's grabs, whose count gives the full hand (2 x stacks x passes + 2).
    int m_nStacksPerGrab = 0;
    int m_nGrabPasses = 0;
};

} // namespace award_test
