// A table set up through the frame's dispatcher with this room's game windows installed, on the
// test clock and a loopback connection: the result and score windows are the ones the frame made.
#pragma once

#include "table/frame_fixture.h"

#include "drawn_fixture.h"

#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "platform/zksocket_fixture.h"
#include "table/GameMsg.h"
#include "table/MahjongClientObj.h"
#include "tools/tablesrv/TableRecords.h"
#include "windows/GameWindowSet.h"

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace windows_test {

using tavktest::Bytes;

// A frame in a buffer aligned as the socket's.
class AlignedFrame {
public:
    explicit AlignedFrame(const Bytes& frame)
        : m_words((frame.size() + 3) / 4 + 1, 0)
    {
        std::memcpy(m_words.data(), frame.data(), frame.size());
    }
    MsgHeader* Get() { return reinterpret_cast<MsgHeader*>(m_words.data()); }

private:
    std::vector<DWORD> m_words;
};

inline TileInfo T(int code) { return { code, (code >> 8) & 0xF, (code >> 4) & 0xF }; }

// A group of these tile codes (at most four).
inline MeldInfo Group(int type, std::initializer_list<int> codes)
{
    MeldInfo m {};
    int i = 0;
    for (int c : codes)
        if (i < 4)
            m.tiles[i++] = T(c);
    m.type = type;
    return m;
}

inline tavktest::BaseInfo FourSeats(const char* const names[4])
{
    tavktest::BaseInfo info;
    info.tileSets = 0x1F;
    info.stacksPerGrab = 2;
    info.grabPasses = 3;
    info.bankerSkip = 3;
    for (int i = 0; i < 4; ++i) {
        tavktest::TableSeat s;
        s.userName = names[i];
        s.secondName = std::string(names[i]) + "2";
        s.voiceSet = i;
        info.seats.push_back(s);
    }
    return info;
}

class GameWindowsTest : public frame_test::FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        host::EnableTestClock(true, 3000000);
        InstallGameWindows();
        m_pApp->m_bPlayer = 1;
        m_pApp->m_nPlayerCount = 4;
        MakeFrame();
        Connect();
        static const char* const kNames[4] = { "player", "south", "west", "north" };
        Feed(tavktest::EncodeBaseInfo(FourSeats(m_apszNames ? m_apszNames : kNames)));
        Feed(tavktest::EncodeGameConfig(0, 0));
        const int order[4] = { 3, 2, 1, 0 };
        Feed(tavktest::EncodeSeatOrder(order, 0, 0x0F0E0C08));
        ASSERT_NE(nullptr, m_pFrame->GetMahJongObj());
        SentIds(); // the voice pack
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        SetGameWindows(nullptr);
        host::EnableTestClock(false);
    }
    void Feed(const Bytes& frame)
    {
        AlignedFrame f(frame);
        m_pFrame->OnGameMessage(f.Get());
    }
    // Table time in steps of 50 ms, each pumped.
    static void Run(int ms)
    {
        for (int t = 0; t < ms; t += 50) {
            host::display::AdvanceClock(50);
            host::display::PumpUntilIdle();
        }
    }
    // The ids of the frames the client sent since the last call.
    std::vector<DWORD> SentIds(int ms = 50)
    {
        std::vector<DWORD> out;
        const std::string bytes = m_pConn->Read(1 << 20, ms);
        for (size_t at = 0; at + 8 <= bytes.size();) {
            DWORD id = 0, len = 0;
            std::memcpy(&id, bytes.data() + at, 4);
            std::memcpy(&len, bytes.data() + at + 4, 4);
            out.push_back(id);
            at += ((id & 0x80000000u) ? 12 : 8) + len;
        }
        return out;
    }
    static size_t Count(const std::vector<DWORD>& ids, DWORD id)
    {
        size_t n = 0;
        for (DWORD x : ids)
            n += x == id;
        return n;
    }
    CMahjongClientObj* Game() { return m_pFrame->GetMahJongObj(); }
    CThemeManager& Theme() { return m_pApp->m_themeMgr; }
    CAnimationMgr* TableAnimations() { return m_pFrame->GetGameView()->GetAnimationTable(); }
    int DiffersFromPicture(HDC hdcImage, const char* pszPicture, const RECT& rc, const std::function<void(HDC)>& draw)
    {
        return drawn_test::Differs(Theme(), TableAnimations(), hdcImage, pszPicture, rc, draw);
    }

    const char* const* m_apszNames = nullptr; // set before SetUp for other names
};

} // namespace windows_test
