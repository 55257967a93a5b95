// The tile picker: a small modal grid of tile faces at a screen rectangle of the caller's
// choosing. A left click on a face ends it with that tile (IDOK), a right click or a click off
// the faces without one (IDCANCEL). Flowers, seasons and the back are shown but never offered.
#pragma once

#include "host/user/dialog.h"

#define IDD_TILEPICKER 160

// One face 20 x 24; the three suits' rows above the row of winds and dragons.
constexpr int kPickerFaceWidth = 20;
constexpr int kPickerFaceHeight = 24;
constexpr RECT kPickerSuitZone = { 0, 0, 179, 72 };
constexpr RECT kPickerHonourZone = { 0, 72, 139, 95 };
// The part of the faces picture shown.
constexpr int kPickerShownWidth = 179;
constexpr int kPickerShownHeight = 103;

struct PickedTile {
    int nCode = 0; // type << 8 | rank << 4, plus copy 1 for a numbered suit; honours copy 0
    int nType = 0; // 0 to 2 the suits, 3 winds, 4 dragons
    int nRank = 0;
};

// The face under a client point of the picker (every zone border included); FALSE off the faces.
BOOL PickTileAt(int x, int y, const RECT& rcSuit, const RECT& rcHonour, PickedTile* pOut);

class CTilePickerDlg : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    // The rectangle in screen coordinates.
    explicit CTilePickerDlg(const RECT& rcPlace, CWnd* pParent = nullptr);
    ~CTilePickerDlg() override;

    BOOL OnInitDialog() override;

    RECT m_rcPlace;
    int m_nPickedCode = 0;
    int m_nPickedType = 0;
    int m_nPickedRank = 0;
    RECT m_rcSuitZone {};
    RECT m_rcHonourZone {};
    HDC m_hdcMem = nullptr;
    HBITMAP m_hbmMem = nullptr;
    HBITMAP m_hbmOld = nullptr;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
};

// The picker run at the screen rectangle for the item service (CItem::SetTilePicker): IDOK with
// *pnCode the face picked, IDCANCEL otherwise.
int RunTilePicker(const RECT& rcScreen, int* pnCode);
