// The item service on a table the set-up made (the award windows' table: four seats, the own
// seat 0 at the bottom, a loopback server end), with the recording item server registered and
// switched on by 0xB05B, a recording flash player, the own names in the launch record, and the
// item service's account values at 0.
#pragma once

#include "award_fixture.h"
#include "host/com/flashplayer.h"
#include "platform/MessageBox.h"
#include "table/MahjongClientTile.h"
#include "tests/host/item_server_double.h"
#include "tools/testserver/ScriptedServer.h"
#include "windows/Item.h"
#include "windows/ItemDlgMopai.h"
#include "windows/ItemDlgYesno.h"
#include "windows/ItemFindInfo.h"

#include <memory>
#include <string>
#include <vector>

namespace item_test {

// The flash player's calls as "position:arguments".
inline std::vector<std::string>& FlashCalls()
{
    static std::vector<std::string> s_calls;
    return s_calls;
}

class FlashDouble final : public CFlashPlayerObject {
public:
    HRESULT Close(LONG n) override { return Note("8:" + std::to_string(n)); }
    HRESULT Open(LONG a, LONG b) override { return Note("9:" + std::to_string(a) + "," + std::to_string(b)); }
    HRESULT Play(LPCSTR file, LONG, LONG, LONG cx, LONG cy, HWND, LONG scale, LONG, LONG) override
    {
        const std::string f = file ? file : "";
        return Note("12:" + f.substr(f.rfind('\\') + 1) + "," + std::to_string(cx) + "x" + std::to_string(cy) + ","
            + std::to_string(scale));
    }
    static HRESULT Make(REFIID riid, void** ppv) { return CFlashPlayerObject::Make<FlashDouble>(riid, ppv); }

private:
    static HRESULT Note(std::string s)
    {
        FlashCalls().push_back(std::move(s));
        return S_OK;
    }
};

class ItemTest : public award_test::AwardWindowsTest {
protected:
    void SetUp() override
    {
        m_pServer = std::make_unique<item_double::ScopedItemServer>();
        FlashCalls().clear();
        m_pfnFlash = host::RegisterComClass(CLSID_FlashPlayer, &FlashDouble::Make);
        CItem::s_adwAccount[0] = CItem::s_adwAccount[1] = 0;
        m_nStacksPerGrab = 2; // a hand of 14
        m_nGrabPasses = 3;
        AwardWindowsTest::SetUp();
        std::snprintf(g_launchParams.szUserName, sizeof g_launchParams.szUserName, "player0");
        std::snprintf(g_launchParams.szNickName, sizeof g_launchParams.szNickName, "nick");
        if (m_bItemBar)
            Feed(tavktest::EncodeFrame(GAMEMSG_ITEM_BAR, tavktest::U32(1), 0));
        Sent();
    }
    void TearDown() override
    {
        CItem::SetTilePicker(nullptr);
        AwardWindowsTest::TearDown();
        host::RegisterComClass(CLSID_FlashPlayer, m_pfnFlash);
        m_pServer.reset();
    }

    CItem* Item() { return dynamic_cast<CItem*>(m_pFrame->m_pItem); }
    CItemDlgYesno* Yesno() { return dynamic_cast<CItemDlgYesno*>(m_pFrame->m_pItemYesno); }
    CItemDlgMopai* Mopai() { return dynamic_cast<CItemDlgMopai*>(m_pFrame->m_pItemMopai); }
    CItemFindInfo* FindInfo() { return dynamic_cast<CItemFindInfo*>(m_pFrame->m_pItemFindInfo); }
    static std::vector<int> Calls() { return item_double::Positions(); }
    static void ClearCalls() { item_double::S().calls.clear(); }
    static std::string I32(int v) { return tavktest::U32(static_cast<uint32_t>(v)); }
    // A whole sent frame in hex, as the golden bytes are written.
    static std::string Hex(const frame_test::SentFrame& f)
    {
        std::string bytes = I32(static_cast<int>(f.id)) + I32(static_cast<int>(f.payload.size()));
        if (f.id & 0x80000000u)
            bytes += I32(static_cast<int>(f.status));
        bytes += f.payload;
        static const char digits[] = "0123456789abcdef";
        std::string s;
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (i)
                s += ' ';
            s += digits[static_cast<BYTE>(bytes[i]) >> 4];
            s += digits[static_cast<BYTE>(bytes[i]) & 15];
        }
        return s;
    }
    // The item server starting a use of the item: event 1 (its 0x2110 read off the connection).
    void StartUse(int nItem)
    {
        ASSERT_EQ(S_OK,
            item_double::Fire(ITEMEVT_USE,
                { item_double::I4(nItem), item_double::R8(5), item_double::I4(1), item_double::I4(0),
                    item_double::I4(0), item_double::Ref(nullptr) }));
        Sent();
    }
    // The own hand of these codes, laid out at rest.
    void DealOwn(const std::vector<int>& codes)
    {
        for (int c : codes) {
            CMahJongTile* t = Game()->m_apTile[m_nNextTile++];
            t->SetCode(c);
            Own()->AddToHand(t);
        }
        Own()->LayOutHand(FALSE, FALSE);
        testing_zk::PumpFor(150);
    }
    // A point inside own hand tile i; the centre of a screen position's avatar.
    POINT HandAt(int i)
    {
        CMahjongClientTile* t = Own()->GetHandTile(i);
        return { t->m_nX + t->m_nCx / 2, t->m_nY + t->m_nCy / 2 };
    }
    POINT AvatarAt(int nPos)
    {
        const RECT rc = m_pApp->m_themeMgr.Rect("MainWnd", ("rcAvatar" + std::to_string(nPos)).c_str());
        return { (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2 };
    }
    void Click(POINT pt)
    {
        m_pFrame->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
        host::display::PumpUntilIdle();
    }

    bool m_bItemBar = true;
    std::unique_ptr<item_double::ScopedItemServer> m_pServer;
    host::ComClassFactory m_pfnFlash = nullptr;
    int m_nNextTile = 0;
};

// A use reply for the own name: window kind, seconds, the steps (kind, picks required), prompts.
inline std::string UseReply(int nItem, long long llValue, int nWindow, int nSeconds,
    const std::vector<std::pair<int, int>>& steps, const std::string& strName = "player0",
    const std::string& strPrompts = "")
{
    auto i32 = [](int v) { return tavktest::U32(static_cast<uint32_t>(v)); };
    std::string p = i32(nItem) + i32(static_cast<int>(llValue)) + i32(static_cast<int>(llValue >> 32)) + i32(nWindow)
        + i32(0) + i32(nSeconds) + strName + std::string(40 - strName.size(), '\0')
        + i32(static_cast<int>(steps.size()));
    for (auto [kind, count] : steps) {
        p += i32(kind) + i32(count);
        for (int i = 0; i < 5; ++i)
            p += i32(-1);
    }
    return tavktest::EncodeFrame(GAMEMSG_ITEM_USE_REPLY, p + strPrompts, 1);
}

// A use result: the user's name, source and target seats, item, result, restriction flags, one
// effect with its values 5 and 6.
inline std::string UseResult(const std::string& strName, int nSource, int nTarget, int nItem, int nResult,
    DWORD dwFlags = 0, int nEffects = 1, int nNoEffect = 0)
{
    auto i32 = [](int v) { return tavktest::U32(static_cast<uint32_t>(v)); };
    const std::string p = strName + std::string(40 - strName.size(), '\0') + i32(nSource) + i32(nTarget) + i32(nItem)
        + i32(nNoEffect) + i32(nResult) + i32(static_cast<int>(dwFlags)) + i32(nEffects) + i32(5) + i32(6);
    return tavktest::EncodeFrame(GAMEMSG_ITEM_RESULT_REPLY, p, 1);
}

} // namespace item_test
