// The award, multiplier and refused-win windows on a table the set-up made: the game windows
// installed (the help's requests recorded), four seats from the base information with the own
// seat 0 at the bottom, the test clock, and a loopback connection whose server end reads what the
// windows send.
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

struct SentFrame {
    DWORD id;
    std::string payload;
    int Word(size_t i) const
    {
        int v = 0;
        if (payload.size() >= 4 * (i + 1))
            std::memcpy(&v, payload.data() + 4 * i, 4);
        return v;
    }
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

    // The frame to the dispatcher, from a buffer aligned as the socket's.
    void Feed(const tavktest::Bytes& frame)
    {
        std::vector<DWORD> aligned((frame.size() + 3) / 4 + 1, 0);
        std::memcpy(aligned.data(), frame.data(), frame.size());
        m_pFrame->OnGameMessage(reinterpret_cast<MsgHeader*>(aligned.data()));
    }
    // The frames the client sent since the last look, keep-alives left out.
    std::vector<SentFrame> Sent(int ms = 100)
    {
        std::vector<SentFrame> out;
        const std::string bytes = m_pConn->Read(1 << 20, ms);
        for (size_t at = 0; at + 8 <= bytes.size();) {
            SentFrame f {};
            DWORD len = 0;
            std::memcpy(&f.id, bytes.data() + at, 4);
            std::memcpy(&len, bytes.data() + at + 4, 4);
            const size_t head = (f.id & 0x80000000u) ? 12 : 8;
            f.payload = bytes.substr(at + head, len);
            at += head + len;
            if (f.id != 513)
                out.push_back(f);
        }
        return out;
    }
    // The table's time moves on by ms, the windows' timers ticking on the way.
    static void Advance(DWORD ms) { host::display::AdvanceClock(ms); }
    CMahjongClientObj* Game() { return m_pFrame->GetMahJongObj(); }
    CMahjongClientPlayer* Own() { return Game()->GetClientPlayer(0); }

    HelpRecordingSet m_set;
};

} // namespace award_test
