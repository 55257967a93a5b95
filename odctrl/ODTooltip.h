// The library's own tooltip: a topmost balloon shown after a delay for the tool under the mouse,
// with an anchor triangle, shadow, border, background effect, icon and a mark-up text; its owner
// relays its window's messages to it. The text's tags, the background effects and the
// effect surface live in ODTooltipMarkup.cpp and ODTooltipEffects.cpp.
#pragma once

#include "host/user/afxwin.h"
#include "host/user/commctrl.h"
#include "odctrl/ODDib.h"

#include <vector>

struct ODTooltipTool {
    HWND hWnd = nullptr;
    UINT nId = 0;
    RECT rect {}; // in the window's client coordinates; empty: the whole window
    HICON hIcon = nullptr;
    HBITMAP hBkBitmap = nullptr;
    CString strText;
    DWORD dwMask = 0; // groups the tool sets itself (MASK_*); the others come from the defaults
    DWORD dwStyles = 0;
    int nDirection = 0;
    int nEffect = 0;
    DWORD dwBehaviour = 0;
    int nGranularity = 0;
    COLORREF crBegin = 0;
    COLORREF crMid = 0;
    COLORREF crEnd = 0;
};

struct ODTooltipNamedImage {
    CString strName;
    UINT nId = 0;
    BYTE nKind = 0; // 0 icon, 1 bitmap, 2 bitmap through the mask colour
    COLORREF crMask = 0;
};

// The show notification: WM_NOTIFY with code 1124 (WM_USER + 100).
struct ODTooltipNotify {
    NMHDR hdr;
    POINT* pt;
    ODTooltipTool* ti;
};

class CODTooltip : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    static constexpr UINT NOTIFY_SHOW = WM_USER + 100;
    static constexpr UINT_PTR TIMER_SHOW = 256;
    static constexpr UINT_PTR TIMER_POP = 257;

    static constexpr DWORD MASK_STYLES = 0x01;
    static constexpr DWORD MASK_EFFECT = 0x02;
    static constexpr DWORD MASK_COLORS = 0x04;
    static constexpr DWORD MASK_DIRECTION = 0x08;
    static constexpr DWORD MASK_BEHAVIOUR = 0x10;

    static constexpr DWORD STYLE_ANCHOR = 0x001;
    static constexpr DWORD STYLE_SHADOW = 0x002;
    static constexpr DWORD STYLE_ROUNDED = 0x004;
    static constexpr DWORD STYLE_TEXT_VCENTER = 0x008;
    static constexpr DWORD STYLE_TEXT_BOTTOM = 0x010;
    static constexpr DWORD STYLE_ICON_VCENTER = 0x020;
    static constexpr DWORD STYLE_ICON_BOTTOM = 0x040;
    static constexpr DWORD STYLE_NO_ACTIVE_CHECK = 0x100;
    static constexpr DWORD STYLE_HIT_ALL_CHILDREN = 0x200;

    static constexpr DWORD BEHAVE_RESTART = 0x01;
    static constexpr DWORD BEHAVE_STAY_ON_TOOL = 0x04;
    static constexpr DWORD BEHAVE_STAY_UNDER_CURSOR = 0x08;
    static constexpr DWORD BEHAVE_NO_AUTOPOP = 0x10;

    enum {
        SIZE_ROUND_X,
        SIZE_ROUND_Y,
        SIZE_MARGIN_X,
        SIZE_MARGIN_Y,
        SIZE_SHADOW_X,
        SIZE_SHADOW_Y,
        SIZE_ANCHOR_WIDTH,
        SIZE_ANCHOR_HEIGHT,
        SIZE_ANCHOR_OFFSET,
        SIZE_BORDER_X,
        SIZE_BORDER_Y,
        SIZE_COUNT
    };
    enum {
        COLOR_FG = 16,
        COLOR_BK_BEGIN,
        COLOR_BK_MID,
        COLOR_BK_END,
        COLOR_LINK,
        COLOR_VISITED,
        COLOR_HOVER,
        COLOR_SHADOW,
        COLOR_BORDER,
        COLOR_COUNT
    };

    CODTooltip();
    ~CODTooltip() override;

    virtual BOOL Create(CWnd* parent, BOOL balloon = TRUE);
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Tools (one per window).
    BOOL AddTool(CWnd* wnd, CString text, HICON icon, LPCRECT rect, UINT id, HBITMAP bkBitmap);
    BOOL AddTool(CWnd* wnd, LPCSTR text, LPCRECT rect = nullptr, UINT id = 0);
    BOOL SetTool(const ODTooltipTool& tool);
    void UpdateTipText(LPCSTR text, CWnd* wnd, UINT id = 0);
    BOOL GetTool(int index, ODTooltipTool& tool) const;
    void SetToolAt(int index, const ODTooltipTool& tool);
    BOOL IsValidTool(int index) const { return index >= 0 && index < static_cast<int>(m_arTools.size()); }
    int GetToolCount() const { return static_cast<int>(m_arTools.size()); }
    int FindTool(CWnd* wnd) const;
    int FindToolById(UINT id) const;
    void RemoveAllTools();
    void RemoveAllNamedImages();
    // The tables that img and ilst tags read: a named picture, and the image list drawn at size.
    void AddNamedImage(LPCSTR name, UINT id, BYTE kind, COLORREF mask = RGB(255, 0, 255));
    void SetListImages(HIMAGELIST list, SIZE size);
    int HitTest(POINT& pt) const;

    // Settings; a tool index that is not valid addresses the defaults.
    void ModifyStyles(DWORD add, DWORD remove, int tool = -1);
    void SetStyles(DWORD styles, int tool = -1) { ModifyStyles(styles, 0xFFFFFFFF, tool); }
    void SetDefaultStyles(int tool = -1) { SetStyles(39, tool); }
    DWORD GetStyles(int tool = -1) const;
    void SetDirection(UINT direction, int tool = -1);
    int GetDirection(int tool = -1) const;
    void SetBehaviour(DWORD flags, int tool = -1);
    DWORD GetBehaviour(int tool = -1) const;
    void SetEffect(int effect, int granularity, int tool = -1);
    void SetColor(int index, COLORREF colour);
    COLORREF GetColor(int index) const { return index >= 0 && index < COLOR_COUNT ? m_crColors[index] : 0; }
    void SetDefaultColors(BOOL keep);
    void SetSize(int index, int value);
    int GetSize(int index) const { return index >= 0 && index < SIZE_COUNT ? m_nSizes[index] : 0; }
    void SetDefaultSizes(BOOL balloon);
    void SetDelayTime(int which, int ms);
    BOOL SetFont(const LOGFONT* lf);
    void SetDefaultFont();
    void SetNotify(BOOL notify);
    void SetNotifyWnd(HWND hwnd) { m_hNotifyWnd = hwnd; }
    BOOL HasNotify() const { return m_hNotifyWnd != nullptr; }
    void SetActive(BOOL active) { m_bTipActive = active; }

    static void LoadTheme();

    void RelayEvent(const MSG* msg);
    void HideTip();
    void ShowAt(POINT& anchor);
    int GetShownTool() const { return m_nShownTool; }
    int GetPendingTool() const { return m_nPendingTool; }
    int GetCurrentDirection() const { return m_nDirection; }
    const ODTooltipTool& GetCurrentTool() const { return m_curTool; }

    // Mark-up: measure (non-zero) lays the text out and fills the line tables; the draw pass
    // reads them. bottom is not used.
    SIZE DrawMarkup(CDC* dc, int left, int top, int right, int bottom, CString text, BOOL measure);
    SIZE MeasureText(const CString& text);
    const std::vector<UINT>& GetLineWidths() const { return m_arLineWidths; }
    const std::vector<UINT>& GetLineHeights() const { return m_arLineHeights; }
    static SIZE GetIconSize(HICON icon);

    // Background and effects.
    void DrawBackground(CDC* dc, const RECT& rect);
    static void FillGradient(CDC* dc, RECT rect, COLORREF from, COLORREF to, BOOL horizontal);
    void RenderEffect(RECT rect, int effect, BYTE granularity, BYTE blendPercent, COLORREF blendColour);
    CODDib& GetEffectDib() { return m_dibEffect; }

    // Tests: the module the tags' icons and bitmaps come from (null: the library's), and the
    // noise source (0 to 32767; null: rand).
    static void SetResourceModule(HINSTANCE module);
    static void SetNoiseSource(int (*source)());

    // The nine theme colours shared by all tooltips (entries 16 to 24).
    static COLORREF s_crTheme[9];

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg void OnKillFocus(CWnd* newWnd);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);

    void StartShow(int tool, BOOL delayed);
    void OnShowTimer();
    BOOL NotifyShow(POINT& anchor, ODTooltipTool& tool);
    void PlaceWindow(POINT anchor, RECT rect);
    void CalcTipRect(POINT anchor, RECT& rect);
    BOOL FitHorz(int x, int width, RECT& rect) const;
    BOOL FitVert(int y, int height, RECT& rect) const;
    void MakeBalloonRgn(int width, int height, POINT anchor);
    void PaintTip(HDC paint);
    void DrawTip(CDC* dc, RECT rect);
    void DrawShadow(CDC* dc);
    BOOL IsCursorOverTip() const;
    HWND WindowUnderPoint(POINT screen) const;
    static int FlipHorz(int d) { return d ^ 1; }
    static int FlipVert(int d) { return d ^ 2; }

    // Mark-up pieces; pos moves on as each reads.
    CString ReadText(const CString& text, int& pos);
    CString ReadTagName(const CString& text, int& pos);
    CString ReadAttrName(const CString& text, int& pos);
    CString ReadAttrValue(const CString& text, int& pos);
    UINT ReadAttrNumber(const CString& text, int& pos, UINT def);
    void SkipToTagEnd(const CString& text, int& pos);
    SIZE DrawNamedImage(const CString& name, CDC* dc, int x, int y, int lineHeight, int cx, int cy, BOOL measure);
    SIZE DrawResIcon(CDC* dc, int x, int y, int lineHeight, UINT id, int cx, int cy, BOOL measure);
    SIZE DrawResBitmap(
        CDC* dc, int x, int y, int lineHeight, UINT id, BOOL useMask, COLORREF mask, int cx, int cy, BOOL measure);
    SIZE DrawListImage(CDC* dc, int x, int y, int cx, int cy, CImageList* list, int index, BOOL measure);
    void DrawRule(CDC* dc, int x1, int x2, int y);
    int FindNamedImage(const CString& name) const;
    static HICON LoadResIcon(UINT id, int cx, int cy);
    static HBITMAP LoadResBitmap(UINT id);
    static int Noise();
    void ReleaseTool(ODTooltipTool& tool, const ODTooltipTool* keep);

    std::vector<ODTooltipTool> m_arTools;
    HWND m_hNotifyWnd;
    CWnd* m_pParentWnd;
    int m_nDirection;
    int m_nPendingTool;
    int m_nShownTool;
    BOOL m_bColorSet[COLOR_COUNT];
    int m_nSizes[SIZE_COUNT];
    DWORD m_dwStyles;
    int m_nDefDirection;
    int m_nDefEffect;
    int m_nDefGranularity;
    DWORD m_dwBehaviour;
    int m_nAutoPopTime;
    int m_nInitialTime;
    POINT m_ptLastMouse;
    CRgn m_rgnBalloon;
    CRgn m_rgnShadow;
    SIZE m_szIcon;
    SIZE m_szText;
    ODTooltipTool m_curTool;
    BOOL m_bTipActive;

    std::vector<UINT> m_arLineWidths;
    std::vector<UINT> m_arLineHeights;
    CString m_strMeasured; // the text the line tables belong to
    BOOL m_bMeasured;
    LOGFONT m_logFont;
    COLORREF m_crColors[COLOR_COUNT];
    std::vector<ODTooltipNamedImage> m_arNamedImages;
    CImageList m_imageList;
    SIZE m_szListImage;

    CODDib m_dibEffect;
};

// The status-bar font of the system's non-client metrics, or null when they cannot be read.
const LOGFONT* ODGetStatusFont();
