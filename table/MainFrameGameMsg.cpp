// The game-message dispatcher: every record the socket does not handle itself reaches one
// handler by its id; ids no handler takes go to the item server.
#include "table/MainFrame.h"

#include "platform/LogFile.h"
#include "table/GameMsg.h"
#include "table/MahJongApp.h"
#include "table/MahjongClientObj.h"

#include <algorithm>

namespace {

// One row of the dispatch table: the id to match, the member function to call, and the name used
// in the log and given to the probe.
struct GameMsgRoute {
    DWORD dwId;
    CMainFrame::GameMsgHandler pfn;
    const char* pszName;
    bool bNeedsGame; // the handler reads the game object, which 0xB001 makes
};

// Takes the name from the function itself, so the two can't drift apart when a handler is renamed.
#define ROUTE(id, fn, game)                                                                                            \
    {                                                                                                                  \
        static_cast<DWORD>(id), &CMainFrame::fn, #fn, game                                                             \
    }

// In ascending id order.
constexpr GameMsgRoute kRoutes[] = {
    ROUTE(GAMEMSG_RESULT_DATA, OnResultData, false),
    ROUTE(PLATMSG_PLAYER_OFFLINE, OnPlayerOffline, true),
    ROUTE(PLATMSG_PLAYER_BACK, OnPlayerBack, true),
    ROUTE(GAMEMSG_QUERY_SETTINGS, OnQuerySettings, false),
    ROUTE(GAMEMSG_NO_BEANS, OnNoBeans, false),
    ROUTE(GAMEMSG_SERVER_TEXT, OnServerText, false),
    ROUTE(GAMEMSG_SCORE_CHANGE, OnScoreChange, true),
    ROUTE(GAMEMSG_CHARGE, OnCharge, false),
    ROUTE(GAMEMSG_REQ_BASE_INFO, OnReqBaseInfo, false),
    ROUTE(GAMEMSG_GAME_CONFIG, OnGameConfig, true),
    ROUTE(GAMEMSG_FAN_TREE, OnFanTree, true),
    ROUTE(GAMEMSG_SEAT_ORDER, OnSeatOrder, true),
    ROUTE(GAMEMSG_SET_WIND, OnSetWind, true),
    ROUTE(GAMEMSG_HAND_RESULT, OnHandResult, true),
    ROUTE(GAMEMSG_GAME_STATE, OnGameState, false),
    ROUTE(GAMEMSG_MULTIPLIER, OnMultipleScore, false),
    ROUTE(GAMEMSG_AWARD, OnAward, true),
    ROUTE(GAMEMSG_SHUFFLE, OnShuffle, true),
    ROUTE(GAMEMSG_BOUNCE, OnBounceMsg, false),
    ROUTE(GAMEMSG_DEAL, OnDeal, true),
    ROUTE(GAMEMSG_WILD_TILE, OnWildTile, true),
    ROUTE(GAMEMSG_ACTION_REQUEST, OnActionRequest, true),
    ROUTE(GAMEMSG_FLOWER, OnFlower, true),
    ROUTE(GAMEMSG_DISCARD, OnDiscard, true),
    ROUTE(GAMEMSG_DRAW, OnDrawTile, true),
    ROUTE(GAMEMSG_CALL, OnCall, true),
    ROUTE(GAMEMSG_CHOW, OnChow, true),
    ROUTE(GAMEMSG_PUNG, OnPung, true),
    ROUTE(GAMEMSG_KONG, OnKong, true),
    ROUTE(GAMEMSG_TABLE_SNAPSHOT, OnTableSnapshot, true),
    ROUTE(GAMEMSG_PHRASE, OnPhrase, true),
    ROUTE(GAMEMSG_NOTICE, OnNotice, false),
    ROUTE(GAMEMSG_PLAYER_VOICE, OnPlayerVoice, true),
    ROUTE(GAMEMSG_SEAT_NOTICE, OnTimeNotice, true),
    ROUTE(GAMEMSG_ITEM_BAR, OnItemBar, false),
    ROUTE(GAMEMSG_ITEM_STATES, OnItemMessage, false),
    ROUTE(GAMEMSG_REPLACE_TILES, OnReplaceTiles, true),
    ROUTE(GAMEMSG_SEAT_STATE, OnPlayerStateSet, true),
    ROUTE(GAMEMSG_FAN_HELPER_ITEM, OnFanHelperItem, true),
    ROUTE(GAMEMSG_ITEM_NOTIFY, OnItemNotify, false),
    ROUTE(GAMEMSG_EXCHANGE_URL, OnExchangeUrl, false),
    ROUTE(GAMEMSG_SOUND_OBJECT, OnSoundObjectMsg, false),
    ROUTE(PLATMSG_QUIT_REPLY, OnTrustExitReply, true),
    ROUTE(PLATMSG_AUTOPLAY, OnTrustReply, true),
    ROUTE(GAMEMSG_EXCHANGE_REPLY, OnExchangeReply, true),
    ROUTE(GAMEMSG_BUY_REPLY, OnBuyReply, true),
    ROUTE(GAMEMSG_READY_REPLY, OnReadyReply, true),
    ROUTE(GAMEMSG_WATCHABLE_REPLY, OnHandReply, true),
    ROUTE(GAMEMSG_MULTIPLIER_REPLY, OnMultipleResult, true),
    ROUTE(GAMEMSG_ACTION_REPLY, OnActionWithdrawn, true),
    ROUTE(GAMEMSG_WIN_REPLY, OnWinReply, true),
    ROUTE(GAMEMSG_MORE_TIME_REPLY, OnMoreTimeReply, true),
    ROUTE(GAMEMSG_ITEM_FIND_INFO_REPLY, OnItemEffect, false),
    ROUTE(GAMEMSG_ITEM_COUNTS_REPLY, OnItemCounts, true),
    ROUTE(GAMEMSG_ITEM_USE_REPLY, OnItemUseReply, false),
    ROUTE(GAMEMSG_ITEM_RESULT_REPLY, OnItemResult, false),
};

#undef ROUTE

// Checked while compiling. The comparison is strict, so two rows with the same id fail as well as
// rows out of order; a new route has to go in at its place by value.
constexpr bool Ascending()
{
    for (size_t i = 1; i < std::size(kRoutes); ++i)
        if (kRoutes[i - 1].dwId >= kRoutes[i].dwId)
            return false;
    return true;
}
static_assert(Ascending(), "the routes are looked up by binary search");

// Binary search for an id, null when no row has it. lower_bound stops at the first row not below
// the id, so the id must still be compared: with rows 10, 20 and 30, looking for 15 stops at 20
// and gives null.
const GameMsgRoute* FindRoute(DWORD dwId)
{
    const GameMsgRoute* end = kRoutes + std::size(kRoutes);
    const GameMsgRoute* it
        = std::lower_bound(kRoutes, end, dwId, [](const GameMsgRoute& r, DWORD id) { return r.dwId < id; });
    return it != end && it->dwId == dwId ? it : nullptr;
}

// One probe shared by all frames of the process. While set, it is asked before each handler runs.
CMainFrame::PFN_GAMEMSG_PROBE s_pfnProbe = nullptr;

} // namespace

// Logs a record a handler did not process; a null record is logged with id 0.
void CMainFrame::LogStandIn(const char* pszHandler, const MsgHeader* pRecord)
{
    theLog.Printf("【CMainFrame::%s】no handler yet: record 0x%08X dropped", pszHandler, pRecord ? pRecord->id : 0);
}

// Returns the probe it replaces, so a caller can put that one back later; null switches probing
// off.
CMainFrame::PFN_GAMEMSG_PROBE CMainFrame::SetGameMsgProbe(PFN_GAMEMSG_PROBE pfn)
{
    PFN_GAMEMSG_PROBE old = s_pfnProbe;
    s_pfnProbe = pfn;
    return old;
}

// Answers from the same table the dispatcher uses; null means the id has no route and would go on
// to the item server unless ignored.
const char* CMainFrame::GetGameMsgHandlerName(DWORD dwId)
{
    const GameMsgRoute* r = FindRoute(dwId);
    return r ? r->pszName : nullptr;
}

// Entry point for one record. A record with a route ends there, even when it is dropped; the rest
// are offered to the item server.
void CMainFrame::OnGameMessage(MsgHeader* pRecord)
{
    // Reset before the tests below, so ignored records count as activity too.
    m_nIdleSeconds = 0;
    if (!pRecord || IsIgnoredGameMsg(pRecord->id))
        return;
    if (const GameMsgRoute* r = FindRoute(pRecord->id)) {
        // Checked here for the whole table, so handlers marked true may use m_pGame without
        // testing it on entry.
        if (r->bNeedsGame && !m_pGame) {
            theLog.Printf("【CMainFrame::%s】no game object yet: record 0x%08X dropped", r->pszName, pRecord->id);
            return;
        }
        // A probe returning false keeps the record from its handler, and the record goes no
        // further.
        if (s_pfnProbe && !s_pfnProbe(r->pszName, pRecord))
            return;
        // The handler may run a modal loop in which the table ends.
        const CFrameGuard guard = Guard();
        // A modal loop inside a handler can dispatch further records through this method. The
        // outer record's wait is kept in a local and restored afterwards, while the depth goes
        // from 1 to 2 and back.
        const DWORD dwOuterWait = m_dwRecordWait;
        m_dwRecordWait = GetMahJongApp()->m_socket.GetFrameWait();
        ++m_nRecordDepth;
        (this->*r->pfn)(pRecord);
        // If the frame went away during the handler, its members no longer exist, so nothing may
        // be written back.
        if (guard.IsAlive()) {
            --m_nRecordDepth;
            m_dwRecordWait = dwOuterWait;
        }
        return;
    }
    // Every other id, the kick-out notice included, is the item server's.
    IItemServer* pServer = m_pItem ? m_pItem->GetItemServer() : nullptr;
    if (!pServer)
        return;
    // A refusal is logged and the record dropped; there is no further receiver.
    const HRESULT hr = pServer->OnGameRecord(reinterpret_cast<const BYTE*>(pRecord));
    if (FAILED(hr))
        theLog.Printf("【CMainFrame::OnGameMessage】the item server refused record 0x%08X (0x%08X): dropped",
            pRecord->id, static_cast<DWORD>(hr));
    // Gives back the reference from GetItemServer. A return added between the null test and this
    // line would have to release it too.
    pServer->Release();
}
