// A static text control that draws its own text: it wraps at any character, breaks lines at real
// line breaks and at the two characters backslash and "n", and draws web addresses (bare or in
// an anchor) as underlined links that open in the browser when clicked.
#pragma once

#include "host/user/controls.h"

#include <string>
#include <vector>

struct LinkRect {
    RECT rc;
    char szUrl[256];
};

// One piece of the text as the control lays it out.
struct LinkSegment {
    enum Kind { kChar, kLink, kBreak };
    Kind kind;
    int nStart; // offset in the text of what is drawn
    int nLength;
    std::string strUrl; // links only, the address as written
};

// The text grammar, split into what is drawn: every ordinary character on its own, a link whole.
std::vector<LinkSegment> SplitLinkText(LPCSTR text);

// The address a link opens: http, with "http://" put in front of a "www." address; empty when
// the address does not fit the link's buffer (it is never opened cut short).
std::string LinkAddressToOpen(const LinkRect& link);

class CLinkStatic : public CStatic {
public:
    CLinkStatic();
    ~CLinkStatic() override;
    CLinkStatic(const CLinkStatic&) = delete;
    CLinkStatic& operator=(const CLinkStatic&) = delete;

    COLORREF m_crText;
    COLORREF m_crLink;
    int m_bFirstPaint;
    int m_nLinks;
    LinkRect* m_pLinks;
    HCURSOR m_hHandCursor;
    HCURSOR m_hOldCursor;
    CFont* m_pFont;
    int m_bHover;
    LinkRect* m_pHoverLink;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnPaint();
    LRESULT OnNcHitTest(LPARAM lParam);
    void OnMouseMove(LPARAM lParam);
    void OnLButtonDown();
    void EndHover(BOOL releaseCapture);
    void FreeLinks();
    BOOL AppendLink(const std::string& url, BOOL* pCut);
    void MakeHandCursor();
};
