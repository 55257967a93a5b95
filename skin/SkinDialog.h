// The skinned dialog base: frame and title painted from the dialog skin's background picture, the
// window shaped by the picture's key-colour corners, caption buttons from picture strips, the
// frame's hit testing emulated, and the platform's hide and show request.
#pragma once

#include "host/user/dialog.h"
#include "skin/ZKBitmap.h"

#define SKINDLG_USERDATA_MARK 10011
#define SKINDLG_COPYDATA_TAG 0xEBEBEB00
#define IDC_SKINDLG_CLOSE 29735
#define IDC_SKINDLG_MAX 29754

class CSkinDialog;

struct SysButtonEntry {
    UINT nCmd = 0;
    CZKBitmap bmp; // four cells: normal, hover, pressed, a fourth never drawn
    int bUseAlt = 0;
    CZKBitmap bmpAlt;
    RECT rc {}; // client coordinates
    int bVisible = 0;
    int nState = 0; // 0 normal, 1 hover, 2 pressed
    int nHitCode = -2;
};

class CSysButtonSet : public CObject {
public:
    int m_nSpacing = 1;
    CSkinDialog* m_pOwner = nullptr;
    int m_bPressed = 0;
    int m_nCount = 0;
    SysButtonEntry m_Buttons[15];
    int m_nSavedDC = -1;

    void SetOwner(CSkinDialog* owner) { m_pOwner = owner; }
    // The owner argument and the two integers are not used; SetOwner names the owner.
    BOOL AddButton(UINT nCmd, LPCSTR section, LPCSTR key, CSkinDialog* owner, int unused1, int unused2, int nHitCode);
    BOOL SetAltImage(HBITMAP hBitmap, int index);
    BOOL LoadAltImage(LPCSTR path, int index);
    BOOL UseAltImage(BOOL bUse, int index);
    void ShowButton(int nCmdShow, int index);
    void GetBounds(RECT* out) const;
    void MoveTo(int x, int y);
    int HitTest(int x, int y) const;
    BOOL OnLButtonDown(int hit, int x, int y);
    BOOL OnLButtonUp(int hit, int x, int y);
    BOOL OnMouseMove(int hit, int x, int y);
    void BeginPaint(CDC* dc);
    void EndPaint(CDC* dc);
    void Destroy();

private:
    void Redraw(int index);
};

// Regions of the background pictures, built once per picture for the whole process. Keyed by the
// whole picture name without regard to case; entries live until the process ends.
class SkinRegionCache {
public:
    static HRGN Find(LPCSTR name);
    static void Add(LPCSTR name, HRGN rgn);
    static int Count();
};

// Whether the dialog skin gives a skinned dialog of that name (its section "ZKDLG_<name>", then
// the common one) what it is made from: its background, its close button and a picture for each
// of its push buttons of these keys. Else FALSE with the file at fault: the picture, or the skin
// file when it names none.
BOOL CheckDialogSkin(LPCSTR name, const LPCSTR* keys, int nKeys, CString* pFailed);

class CSkinDialog : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    explicit CSkinDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CSkinDialog() override;

    RECT m_rcTopLeft[2] {};
    RECT m_rcBottomLeft[2] {};
    RECT m_rcTopRight[2] {};
    RECT m_rcBottomRight[2] {};
    RECT m_rcLeft {}, m_rcRight {}, m_rcTop {}, m_rcBottom {};
    RECT m_rcCaption {};
    RECT m_rcIcon {};
    int m_bWasVisible = 1;
    CZKBitmap m_bmpActive;
    CZKBitmap m_bmpInactive;
    SIZE m_sizeCell {};
    HBRUSH m_hCtlBrush = nullptr;
    int m_bCaption = 1;
    CFont m_fontTitle;
    COLORREF m_crTitle = 0xFFFFFF;
    int m_bAnomalyFrame = 1;
    int m_bResize = 0;
    COLORREF m_crCtlText = 0xFFFFFF;
    char m_szSkinSection[256] = {};
    CSysButtonSet m_SysButtons;
    int m_nBorderWidth = 4;
    int m_nCaptionHeight = 20;
    int m_bInModal = 0;
    int m_nMaxButton = 0;
    int m_bUseTitleMax = 0;
    HRGN m_hFrameRgn = nullptr; // borrowed from SkinRegionCache

    void SetSkinName(LPCSTR name);
    void SetCaptionFlag(int flag) { m_bCaption = flag; }
    void GetClientArea(RECT* out) const;
    BOOL IsSkinned() const { return m_szSkinSection[0] != 0; }

    virtual HRGN CreateFrameRgn();
    virtual void OnPaintBack(CDC*) { }
    virtual void OnPaintFore(CDC*) { }
    INT_PTR DoModal() override;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    afx_msg void OnNcPaint();
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnWindowPosChanged(WINDOWPOS* lpwndpos);
    afx_msg void OnNcLButtonDown(UINT nHitTest, CPoint point);
    afx_msg void OnNcLButtonUp(UINT nHitTest, CPoint point);
    afx_msg void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
    afx_msg void OnNcMouseMove(UINT nHitTest, CPoint point);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    afx_msg void OnDestroy();
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    afx_msg BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct);
    afx_msg void OnTitleClose();
    afx_msg void OnMaxButton();

private:
    // Maximise and restore from the caption; the system-wide animation setting is left alone.
    void ToggleMaximized();
    void PlaceButtons();
    bool ReadText(LPCSTR key, bool ownFirst, char* out) const;
    int ReadInt(LPCSTR key, int def) const;
    COLORREF ReadColour(LPCSTR key, COLORREF def) const;
};
