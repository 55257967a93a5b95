// The library's popup menu: a borderless tool window of one or more columns of items and
// separators, its frame from skin pictures, the hot item and its tip, cascading sub-menus on
// delay timers, and the chosen item posted as WM_COMMAND to a notify window.
#pragma once

#include "host/user/afxwin.h"
#include "odctrl/ODMenuItem.h"
#include "odctrl/ODSkinFrame.h"
#include "odctrl/ODTooltip.h"

#include <functional>
#include <vector>

class CDibImageList;

class CODMenu : public CWnd, public CODSkinFrame {
    DECLARE_MESSAGE_MAP()
public:
    static constexpr UINT_PTR TIMER_BACKGROUND = 60001;
    static constexpr UINT_PTR TIMER_BAND_PICTURE = 60010;
    static constexpr UINT_PTR TIMER_BAND_TEXT = 60020;
    static constexpr UINT_PTR TIMER_EDGE = 60030; // the eight frame pictures, 60030 to 60037
    static constexpr UINT_PTR TIMER_OPEN = 60099;
    static constexpr UINT_PTR TIMER_CLOSE = 60999;
    enum { BAND_TOP, BAND_BOTTOM, BAND_LEFT, BAND_RIGHT, BANDS };
    enum {
        CLR_TEXTBK,
        CLR_IMAGEBK,
        CLR_SEPHILIGHT,
        CLR_SEPSHADOW,
        CLR_COLUMN,
        CLR_ITEMBK_NORMAL,
        CLR_ITEMBK_MOVE,
        CLR_ITEMEDGE_MOVE,
        CLR_ITEMTEXT_NORMAL,
        CLR_ITEMTEXT_DISABLE,
        CLR_COUNT
    };

    explicit CODMenu(BOOL autoDelete = FALSE);
    ~CODMenu() override;

    static void LoadTheme();

    BOOL Popup(CWnd* parent, int columns, BOOL topMost);
    // The entry's index in its column, or 0 (nothing added) for a column that does not exist.
    int AddItem(const CString& text, UINT id, const CString& tip, BOOL commandAlways, int column);
    // The window that had the focus before the menu took it; 0 while the menu has no window.
    CWnd* Track(UINT flags, int x, int y, CWnd* notify);

    void ApplyTheme();
    virtual void CalcLayout();
    void TakeParentFont();
    void OpenSubMenu(int item, int column);
    void CloseSubMenu();
    void HideAll();
    int SkipSeparators(BOOL up);
    void ClickAt(int x, int y);
    BOOL IsMenuWindow(CWnd* wnd) const;

    // Attaches a sub-menu to an entry (the sub-menu's parent becomes this menu); refused for the
    // menu itself or one of its ancestors, a separator or a position that does not exist.
    BOOL SetSubMenu(int column, int index, CODMenu* sub);
    CODMenuItem* GetItem(int column, int index) const;
    int GetColumnCount() const { return static_cast<int>(m_vColumns.size()); }
    int GetEntryCount(int column) const;
    // FALSE for a position that does not exist; a separator has an empty text and id 0.
    BOOL GetEntry(int column, int index, CString* text, UINT* id) const;
    CWnd* GetOwner() const { return m_pParentWnd; }
    int GetHotItem() const { return m_nHotItem; }
    int GetHotColumn() const { return m_nHotColumn; }
    const CString& GetCurrentTip() const { return m_strCurTip; }
    CODTooltip& GetTooltip() { return m_tooltip; }
    CODMenu* GetSubMenu(int column, int index) const;

    // Layout read-back.
    int GetColumnWidth() const { return m_nColumnWidth; }
    int GetItemHeight() const { return m_nItemHeight; }
    int GetTotalHeight() const { return m_nTotalHeight; }
    int GetImageWidth() const { return m_nImageWidth; }
    int GetLeftMargin() const { return m_nLeftMargin; }

    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The "ODMenu" skin values shared by all menus.
    struct Theme {
        char szEdge[8][128];
        COLORREF crColors[CLR_COUNT];
    };
    static Theme& SharedTheme();

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;
    afx_msg void OnPaint();
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnKillFocus(CWnd* newWnd);
    afx_msg void OnDestroy();
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }

    RECT ItemArea() const;
    // Calls fn(column, index, item, row) for every entry in layout order, a separator with a null
    // item; the row spans the column's width at the entry's height. Stops when fn answers true.
    void ForEachEntry(const RECT& area, const std::function<bool(int, size_t, CODMenuItem*, const RECT&)>& fn);
    CODMenu* Root();
    void Execute(CODMenuItem* item);
    void ResetItem(CODMenuItem* item);
    void SetDefaults();
    void ReleaseEntries();
    BOOL IsAncestorOrSelf(const CODMenu* menu) const;

    int m_nTextGap;
    int m_nLeftMargin;
    int m_nRightMargin;
    int m_nVertGap;
    int m_nHeightExtra;
    int m_nSepHeight;
    int m_nColumnSep;
    CString m_strDefTip;
    CString m_strCurTip;
    CODImage m_imgBackground;
    CODMenuEntry m_bands[BANDS];
    CODTooltip m_tooltip;
    std::vector<std::vector<CODMenuItem*>> m_vColumns;
    std::vector<std::vector<CODMenu*>> m_vSubMenus;
    CDibImageList* m_pIconList;
    int m_nImageWidth;
    int m_nTextWidth;
    int m_nRightWidth;
    int m_nItemHeight;
    int m_nTotalHeight;
    int m_nColumnWidth;
    LOGFONT m_lf;
    CODMenu* m_pParentMenu;
    CWnd* m_pParentWnd;
    CWnd* m_pNotify;
    BOOL m_bBandOn[BANDS];
    COLORREF m_crItem[CODMenuItem::ROWS][CODMenuItem::STATES];
    int m_nSubMenuDelay;
    BOOL m_bSepIndent;
    char m_szEdge[8][128];
    BOOL m_bEdgeSet[8];
    COLORREF m_crColors[CLR_COUNT];
    BOOL m_bColorSet[CLR_COUNT];
    BOOL m_bAutoDelete;
    int m_nHotItem;
    int m_nHotColumn;
    BOOL m_bRoot;
    BOOL m_bDestroying;
    BOOL m_bClosing;
    POINT m_ptSubMenu;
    POINT m_ptLastMouse;
    int m_nPendingItem;
    int m_nPendingColumn;
    BOOL m_bMouseInside;
    BOOL m_bDeleteAfterDestroy;
};
