// The application's own tooltip: one popup window of the class "ToolTipObjWnd", a list of tools
// (a whole window or a rectangle of one, with a text, a bitmap or both), mouse watching through
// the messages the application relays to it, and after a pause a balloon with a tail that points
// at the cursor, hidden again after a while or on a click.
#pragma once

#include "host/base/cstring.h"
#include "host/user/afxwin.h"

#include <optional>
#include <vector>

// Sent to a tool's notify window with lParam pointing at the tool's record, which it may change:
// the rectangle of a tool that asks for it, and the text or image of the copy about to be shown.
#define TTO_GETRECT (WM_USER + 33)
#define TTO_GETCONTENT (WM_USER + 34)

struct ToolTipEntry {
    HWND owner = nullptr;
    HWND notify = nullptr;
    int id = -1; // -1 the whole window, else 0 to 0xFFFF
    int rectMode = 0; // 0 whole window, 1 fixed rectangle, 2 asked from the notify window
    RECT rect {}; // the owner's client coordinates
    int placement = 0; // 0 one alone, 1 image top right, 2 image bottom left, 3 image left, 4 image above
    int textMode = 0; // 0 none, 1 text, 2 text the notify window may change
    CString text;
    int imageMode = 0; // 0 none, 1 bitmap, 2 bitmap the notify window may change
    HBITMAP image = nullptr; // not owned
};

class CToolTipObj {
public:
    CToolTipObj();
    ~CToolTipObj();
    CToolTipObj(const CToolTipObj&) = delete;
    CToolTipObj& operator=(const CToolTipObj&) = delete;

    BOOL Create(HWND owner, HFONT font);
    void AddTool(HWND owner, LPCSTR text, HWND notify = nullptr);
    void AddToolRect(HWND owner, int id, const RECT* rect, LPCSTR text, HWND notify = nullptr);
    void AddImageTool(HWND owner, int id, const RECT* rect, HBITMAP image, HWND notify = nullptr);
    void AddCallbackTool(HWND owner, int id, const RECT* rect, HBITMAP image, HWND notify = nullptr)
    {
        AddImageTool(owner, id, rect, image, notify);
    }
    // id -1: the tools of wnd and of every window below it.
    void RemoveTools(HWND wnd, int id);
    void RelayEvent(const MSG* msg);

    // The tool under a screen point, as it stands after its notify window gave its rectangle.
    std::optional<ToolTipEntry> HitTest(POINT screen);
    // The content's size: text, image, or both by placement.
    SIZE Measure(const ToolTipEntry& tool);
    void ShowTool(const ToolTipEntry& tool, POINT cursor);
    void Hide();

    HWND m_hOwner;
    HFONT m_hFont;
    HWND m_hDesktop;
    HWND m_hWnd;
    std::vector<ToolTipEntry> m_tools;
    ToolTipEntry m_current;
    POINT m_ptLast;
    int m_nShowDelay;
    int m_nHideDelay;
    BOOL m_bLeft;
    BOOL m_bAbove;
    HBRUSH m_hbrFrame;
    HBRUSH m_hbrFill;
    COLORREF m_crText;

private:
    static LRESULT CALLBACK StaticProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void Paint(HWND hWnd);
    void OnTimer(UINT_PTR id);
    void Add(const ToolTipEntry& tool);
};
