// The voice-phrase picker: a small popup over the table with the phrases of the default voice
// set in rows, seven tabs (the five categories, all phrases, the recently used ones) and a toggle
// that switches the phrase voices on and off. A click on a row sends that phrase to the table.
// The recently used phrases are kept in the profile's "Settings" "History".
#pragma once

#include "skin/SkinButton.h"
#include "table/SoundEffectManager.h"
#include "windows/BackBuffer.h"
#include "windows/GameWindowSet.h"
#include "windows/SkinScrollBar.h"

#include <string>
#include <vector>

class CMainFrame;

class CThemeSoundWnd : public CWnd, public IGameWindow {
    DECLARE_MESSAGE_MAP()
public:
    enum {
        IDC_TAB_FIRST = 140, // 140 to 144 the types 1 to 5
        IDC_TAB_ALL = 145,
        IDC_TAB_RECENT = 146,
        IDC_TOGGLE = 148,
        IDC_SCROLLBAR = 149,
        kTabs = 7,
        kRecentMax = 15,
        kHistoryBytes = 1024, // "History" is written within this many bytes, terminator included
        kRegionBand = 20,
        kWheelRowsAll = 3,
    };
    static constexpr COLORREF kTextColour = RGB(205, 225, 238);

    struct Phrase {
        int nId;
        int nType;
    };

    explicit CThemeSoundWnd(CMainFrame* pOwner);
    ~CThemeSoundWnd() override;

    // The hidden popup owned by the frame; FALSE (logged) when it or a part of it cannot be made.
    BOOL Create();
    // Only while the frame is shown: the first showing opens the tab of all phrases, the recent
    // tab is read again; placed at ptWnd and shown.
    void ShowAtLayout();
    void ApplyTheme() override;

    // The tab's phrases become the shown list; the scroll bar goes back to the top.
    void SelectTab(int nTab);
    // The recent list: a phrase already in it moves to the end, else the oldest goes once the
    // list is full.
    void AddRecent(int nPhraseId);
    // "History": "%d," items; those that are no number are skipped, a 0 ends the list, ids
    // without a phrase are dropped, and only the last 15 are kept.
    static std::vector<int> ParseHistory(const char* pszText);
    // The ids as "%d," items, only whole ones within kHistoryBytes - 1 bytes.
    static std::string FormatHistory(const std::vector<int>& vIds);
    // The shown list's index under a client point, or -1.
    int RowAt(POINT pt) const;
    int GetFirstRow() const { return m_scrollBar.m_hWnd ? m_scrollBar.GetPos() : 0; }
    int VisibleRows() const;
    // The back buffer drawn again.
    void Redraw();

    CMainFrame* m_pOwner;
    HDC m_hdcScratch = nullptr;
    CBackBuffer m_back;
    HGDIOBJ m_hOldFont = nullptr;
    CSkinButton m_btnToggle;
    int m_nWidth = 0, m_nHeight = 0;
    int m_nRowWidth = 0, m_nRowHeight = 0;
    int m_nHover = -1;
    CSkinScrollBar m_scrollBar { TRUE };
    std::vector<int> m_vShown;
    std::vector<int> m_vRecent;
    Phrase m_aPhrases[PHRASE_MAX] = {};
    int m_nPhrases = 0;
    CSkinButton m_btnTabs[kTabs];
    int m_nTab = 0;

    RECT m_rcInner {};
    RECT m_rcSelect {};
    RECT m_rcScrollBar {};

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnClose();
    afx_msg LRESULT OnScrollPos(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTab(UINT nId);
    afx_msg void OnBtnToggle();

private:
    void ReadLayout();
    void LoadPhraseTable();
    // The toggle's strip and its cells for the setting, with the matching tooltip.
    void SkinToggle();
    void SkinTabs();
    void SetTabCells(int nTab, BOOL bSelected);
    void SendPhrase(int nPhraseId);
    // A picture of the theme copied from the scratch context, plainly or keyed on magenta.
    void Copy(LPCSTR pszPicture, int x, int y, int cx, int cy, BOOL bKeyed);
};
