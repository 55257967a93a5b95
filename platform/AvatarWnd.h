// The framed window that hosts a seat's avatar control: it crops and centres the 150 x 190
// control in an inner window and puts the badge at the bottom right of what shows.
#pragma once

#include "host/user/afxwin.h"
#include "platform/ZKAvatar.h"

class CAvatarWnd : public CWnd {
public:
    CAvatarWnd() = default;
    ~CAvatarWnd() override;

    // descriptor: the seat record as text (at most 115 characters); state: the game id.
    // border 0 gives the default size 60 x 84 and a painted edge grown by 3.
    BOOL Create(LPCSTR descriptor, UINT state, CWnd* parent, UINT idBase, int border);
    BOOL DrawTo(CDC* dc, int x, int y, int width, int height);
    LONG SetState(UINT state) { return m_avatar.SetState(static_cast<LONG>(state)); }
    void ShowBadge(DWORD flags);

    CZKAvatar& GetAvatar() { return m_avatar; }
    SIZE GetDefaultSize() const { return SIZE { m_nDefaultWidth, m_nDefaultHeight }; }
    POINT GetControlOffset() const { return POINT { m_nOffsetX, m_nOffsetY }; }
    CWnd& GetInner() { return m_wndInner; }
    static int GetBorder() { return s_nBorder; }

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    void Place(int w, int h);

    CWnd m_wndInner;
    CZKAvatar m_avatar;
    int m_nDefaultWidth = 150;
    int m_nDefaultHeight = 150;
    int m_nOffsetX = 0;
    int m_nOffsetY = 0;
    DWORD m_dwBadgeFlags = 0; // nothing in the program sets them
    int m_nInnerWidth = 14;
    int m_nInnerHeight = 0;
    HBITMAP m_hBadge = nullptr;
    static int s_nBorder;
};
