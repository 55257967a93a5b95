// The item service: the client side of the platform's item server. It makes and connects the
// server, relays the server's events (a use starting, a frame to send, a blink, a text, account
// changes), keeps the table's items enabled or active as the game goes, shows an item's effect
// with a light ball flying between two seats' avatars, records the items the players draw at
// their seats, and walks the player through an item use's choices (CItemUseTask) to the
// item-use request. Every item operation does nothing while there is no server.
#pragma once

#include "host/com/flashplayer.h"
#include "table/AnimationMgr.h"
#include "table/GameWindows.h"
#include "windows/ItemUseTask.h"

class CItemEventSink;
class CMainFrame;

class CItem : public CDefaultItemService, public IAnimListener {
public:
    enum {
        GAME_ID = 22032,
        ITEM_FAN_HELPER = 11000,
        ITEM_DRAW_AGAIN = 11005,
        FIRST_TABLE_ITEM = 11000,
        LAST_TABLE_ITEM = 11008,
        FIRST_ALWAYS_SHOWN = 60000, // up to, not including, 69999: effects shown whatever the settings
        LAST_ALWAYS_SHOWN = 69999,
        ITEM_TEXT_BYTES = 128,
    };
    static constexpr UINT kRestrictionHead = 13262;

    explicit CItem(CMainFrame* pFrame);
    ~CItem() override;

    // IItemService
    BOOL CreateItemServer() override;
    void UpdateAccount() override;
    BOOL ApplyCursor() override;
    void ClearUseResult() override { SetTaskResult(0); }
    void OnUseReply(const MsgHeader* pRecord) override;
    void OnUseResult(const MsgHeader* pRecord) override;
    BOOL IsSelecting() override { return m_task.IsSelecting(); }
    int GetCurrentKind() override { return m_task.GetCurrentKind(); }
    void OnTableClick(POINT pt) override;
    void CancelSelection(POINT pt) override;

    // What the event sink hands on: one event of the item server.
    HRESULT OnEventFiringObjectInvoke(DISPID id, DISPPARAMS* pParams);

    // The reply's steps loaded and begun: the current step's kind, -1 when cancelled, or what
    // the picker gave for a first step of kind 7.
    int UseReply(const ItemUseStepsRecord& reply);
    // Slot 18: finished when bDone is nonzero, else active again.
    void FinishItem(int nItem, int bDone);
    void ShowRestriction(DWORD dwFlags);
    void ShowServerText(LPCSTR pszText);
    BOOL PickSeat(POINT pt);
    BOOL PickOwnTile(POINT pt);
    BOOL PickTileByDialog();
    void SendWhenComplete();
    void SendUseRequest();
    void FinishSelection();
    void AbortSelection();
    void SetTaskResult(int nValue) { m_task.m_nResult = nValue; }

    // IAnimListener: the light ball's flight.
    void OnAnimEvent(DWORD, AnimEntry*) override { }
    void Draw(HDC hdc, AnimEntry* pEntry) override;

    // The tile picker a kind-7 step opens at a screen rectangle: IDOK with *pnCode the kind
    // picked (0 for none), IDCANCEL. It runs modally, so messages are dispatched meanwhile.
    typedef int (*PFN_TILE_PICKER)(const RECT& rcScreen, int* pnCode);
    static PFN_TILE_PICKER SetTilePicker(PFN_TILE_PICKER pfn);

    // A double's value converted to 64 bits: truncated; 0 when it is not a number or does not fit.
    static long long DoubleToInt64(double d);
    // The delta applied when the value stays within 0 to 0xFFFFFFFF; FALSE leaves it unchanged.
    static BOOL ApplyDelta(DWORD* pValue, LONG nDelta);

    // The two account values, for the whole process.
    static DWORD s_adwAccount[2];

    CMainFrame* m_pFrame;
    CItemEventSink* m_pSink = nullptr;
    int m_nCurrentItem = 0;
    IFlashPlayer* m_pFlash = nullptr;
    HCURSOR m_hPendingCursor = nullptr;
    int m_nLastSeat = -1;
    CItemUseTask m_task;

private:
    // Sink, flash player and both interfaces let go.
    void ReleaseServer();
    void OnUseEvent(DISPPARAMS* pParams);
    void OnSendEvent(DISPPARAMS* pParams);
    void OnBlinkEvent();
    void OnTextEvent(DISPPARAMS* pParams);
    void OnAccountEvent(DISPPARAMS* pParams);
    void ShowEffect(const ItemUseResultRecord& result);
    void StartFlight(int nFromPos, int nToPos);
    // The prompt tip hidden, or showing the current step's prompt until it is hidden.
    void ShowStepPrompt();
    void HidePrompt();
    BOOL IsOwnName(const char* pszName) const;

    BOOL m_bComInit = FALSE;
};
