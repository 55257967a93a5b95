// The hand result window: the winning hand as tile pictures, its fans revealed one by one with
// their points and the total, every seat's name, status and score change as rolling digits, the
// countdown to the next hand with the continue button, and the advertisement page. It keeps the
// last advertisement record the server pushed and tells the advertisement control, from a short
// worker, which page to show.
#pragma once

#include "platform/MsgHeader.h"
#include "platform/ZKAdCtrl.h"
#include "skin/SkinButton.h"
#include "table/GameMsgRecords.h"
#include "windows/BackBuffer.h"
#include "windows/GameWindowSet.h"

#include <future>
#include <vector>

class CMainFrame;
class CMahjongClientTile;
class CSkinScrollBar;
class CThemeManager;

class CResultWnd : public CWnd, public IGameWindow {
    DECLARE_MESSAGE_MAP()
public:
    enum {
        IDC_CONTINUE = 111,
        IDC_ADVERT = 111,
        IDC_SCROLLBAR = 112,
        TIMER_COUNTDOWN = 1,
        TIMER_CONTINUE = 2,
        TIMER_REVEAL = 3,
        TIMER_START = 4,
        TIMER_DIGITS = 5,
        kMaxSprites = 26,
        kDigitPlaces = 8,
        kShownDigits = 5,
        kVisibleFans = 6,
        kRevealTicks = 10,
        kAdBufferBytes = 4132,
        kAdPageBytes = 256,
        kRegionBand = 63,
        kAdOwnerValue = 2000109,
        kMaxContinueDelay = 2147483, // seconds: x 1000 stays an int
    };
    static constexpr COLORREF kNameColour = RGB(205, 224, 238);
    static constexpr COLORREF kStateColour = RGB(249, 192, 69);
    static constexpr COLORREF kPointsColour = RGB(255, 191, 0);

    explicit CResultWnd(CMainFrame* pOwner);
    ~CResultWnd() override;

    // The hidden popup owned by the frame; FALSE (logged) when it or a part of it cannot be made.
    BOOL Create();
    // Null: every timer stopped and the window hidden, 0. A record: shown; the stored
    // advertisement record's id (0 without one) for the acknowledgement.
    int ShowResult(const MsgHeader* pRecord);
    void SetAdInfo(const MsgHeader* pRecord);
    void ApplyTheme() override;
    void EnableContinue();
    CZKAdCtrl* GetAdControl() { return &m_ctrlWeb; }

    // The user-interface sound of a result for the own seat.
    static int ChooseSound(int bDrawn, int nOwnSeat, int nWinner, int nDiscarder);
    void SetSeatScore(int nSeat, int nValue);
    // One rolling step of a seat's digits; TRUE when a place changed.
    BOOL StepScoreDigits(int nSeat);
    // The back buffer drawn again.
    void Redraw();
    // Waits for the advertisement workers (bAll), or only lets go of those that ended, while
    // serving the calls they make on this thread.
    void WaitForAdWorkers(BOOL bAll);

    CMainFrame* m_pOwner;
    CBackBuffer m_back;
    CSkinButton m_btnContinue;
    CSkinScrollBar* m_pScrollBar = nullptr;
    BYTE m_record[RESULT_RECORD_BYTES];
    ResultRecord m_result {}; // the record decoded, counts cut to their rooms
    int m_nCountdown = 0;
    std::vector<FanRecord> m_fans;
    BYTE m_adRecord[kAdBufferBytes];
    CZKAdCtrl m_ctrlWeb;
    CMahjongClientTile* m_apSprite[kMaxSprites] = {};
    CMahjongClientTile* m_pWinTile = nullptr;
    int m_nSprites = 0;
    int m_nFirstFan = 0;
    int m_nFansRevealed = 0;
    int m_bShowAll = 0;
    int m_nRevealTick = 0;
    int m_bCountdownShown = 0;
    int m_nDigitCells = 18;
    int m_anSign[4] = {};
    int m_anTarget[4][kDigitPlaces] = {};
    int m_anCurrent[4][kDigitPlaces] = {};
    int m_anShownDigits[4] = {};
    int m_anUnit[4] = {};

    int m_bHasResult = 0;
    int m_bRevealing = 0;
    int m_bAdShownOnce = 0;
    int m_nRedraws = 0;
    char m_szDefaultPage[kAdPageBytes] = {};

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnClose();
    afx_msg void OnBtnContinue();
    afx_msg LRESULT OnAdMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnScrollPos(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);

private:
    static DWORD WINAPI AdThreadProc(LPVOID pParam);
    // The advertisement worker for the stored record; its id, or 0 when there is none.
    int StartAdThread();
    void StopTimers();
    void LayOutHand(CThemeManager* pTheme);
    void DrawTiles(HDC hdc, CThemeManager* pTheme);
    void DrawSeats(HDC hdc, CThemeManager* pTheme);
    void DrawCountdown(HDC hdc, CThemeManager* pTheme);
    int SeatCount() const;

    std::vector<HANDLE> m_vAdWorkers;
    std::shared_future<void> m_adShown; // the latest worker's page shown: the next one waits for it
};
