// The stake multiplier's choice before a hand: a small skinned popup "MultipleScore" with up to
// five buttons "x1" to "x16" (the server's base times 2^index), a two-digit countdown and a hint.
// A click, or the countdown's end with the current choice, answers the server's offer once.
#pragma once

#include "host/gdi/dc.h"
#include "host/gdi/font.h"
#include "host/user/afxwin.h"
#include "skin/SkinButton.h"
#include "windows/BackBuffer.h"
#include "windows/GameWindowSet.h"

class CDlgMultipleScore : public CWnd, public IGameWindow {
    DECLARE_MESSAGE_MAP()
public:
    enum { TIMER_COUNTDOWN = 1, FIRST_BUTTON_ID = 140, BUTTONS = 5 };
    static constexpr UINT kCountdownMs = 1000;
    static constexpr UINT kHintFormat = 13220;
    static constexpr int kOwnValueLimit = 10; // below it the choices past the limit are shown

    // The offer's packed word: base in bits 16 to 31 (signed), the highest shown index in bits 8
    // to 15 and the highest selectable one in bits 0 to 7, both taken as at most 4.
    struct Offer {
        int nBase;
        int nShown;
        int nSelectable;
    };
    static Offer Unpack(DWORD dwChoice);
    // "x%d" of base x 2^index; empty when that does not fit an int.
    static CString Caption(int nBase, int nIndex);

    explicit CDlgMultipleScore(CMainFrame* pFrame);
    ~CDlgMultipleScore() override;

    // The hidden popup "MultipleScore" owned by the frame; FALSE when it cannot be made.
    BOOL Create();
    // The server's offer: the buttons, the hint and the countdown of nSeconds, shown.
    void ShowChoice(DWORD dwChoice, int nSeconds);
    // The choice taken: the answer when one is owed, then the window hidden.
    void OnChoose(int nIndex);
    // The answer with the current choice, whether owed or not; nothing else changes.
    void SendCurrentChoice();
    void ApplyTheme() override;
    void Redraw();

    CMainFrame* m_pFrame;
    CSkinButton m_buttons[BUTTONS];
    CBackBuffer m_back;
    int m_nSeconds = 0;
    int m_nChoice = -1;
    POINT m_ptTip {};
    CString m_strTip;
    CFont m_fontCaption;
    int m_bPending = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnClose();
    afx_msg void OnBtnMultiple0();
    afx_msg void OnBtnMultiple1();
    afx_msg void OnBtnMultiple2();
    afx_msg void OnBtnMultiple3();
    afx_msg void OnBtnMultiple4();

private:
    void Send(int nIndex);
    // The window's rectangle in screen coordinates.
    RECT ScreenRect() const;
    void SkinButton(int nIndex);
};
