// The popup menu's content: an item (text, tip, command, state, colours by state, pictures and
// icons of a shared list) that draws itself into its cell, and a band along one inner edge of the
// menu (a gradient, a picture, overlay pictures and a moving text).
#pragma once

#include "host/user/afxwin.h"
#include "odctrl/ODFill.h"
#include "odctrl/ODImage.h"
#include "odctrl/ODTxtMov.h"

#include <vector>

class CDibImageList;

class CODMenuItem {
public:
    enum { ROW_BACKGROUND, ROW_EDGE, ROW_TEXT, ROW_ICONFRAME, ROWS };
    enum { STATE_NORMAL, STATE_CHECKED, STATE_HOT, STATE_DISABLED, STATE_SPARE, STATES };

    CODMenuItem();
    virtual ~CODMenuItem();
    CODMenuItem(const CODMenuItem&) = delete;
    CODMenuItem& operator=(const CODMenuItem&) = delete;

    CString SetText(const CString& text);
    const CString& GetText() const { return m_strText; }
    CString SetTip(const CString& tip);
    const CString& GetTip() const { return m_strTip; }
    UINT SetCommandId(UINT id);
    UINT GetCommandId() const { return m_nCommandId; }
    BOOL SetCommandAlways(BOOL always);
    BOOL GetCommandAlways() const { return m_bCommandAlways; }
    BOOL GetChecked() const { return m_bChecked; }
    BOOL GetEnabled() const { return m_bEnabled; }
    void SetChecked(BOOL checked) { m_bChecked = checked; }
    void SetEnabled(BOOL enabled) { m_bEnabled = enabled; }
    // 0 to 4; the previous state, or -1 (nothing changed) for another value.
    int SetState(int state);
    int GetState() const { return m_nState; }
    // The previous colour, or -1 for a row or state out of range.
    COLORREF SetColor(COLORREF colour, int row, int state);
    COLORREF GetColor(int row, int state) const;
    void SetFont(const LOGFONT* lf);
    void GetFont(LOGFONT* lf) const;
    CODImage* GetPicture(int position) const;
    int GetIconIndex(int position) const;
    CDibImageList* SetIconList(CDibImageList* list);
    CDibImageList* GetIconList() const { return m_pIconList; }

    void Draw(CDC* dc, const RECT* cell, int imageColumnWidth, int textGap, int rightColumnWidth);

protected:
    CODImage* m_pPictures[3];
    COLORREF m_crColors[ROWS][STATES];
    CString m_strTip;
    CString m_strText;
    LOGFONT m_lf;
    int m_nState;
    UINT m_nCommandId;
    short m_nIconIndex[3];
    CDibImageList* m_pIconList;
    BOOL m_bChecked;
    BOOL m_bEnabled;
    BOOL m_bCommandAlways;
};

class CODMenuEntry {
public:
    CODMenuEntry();
    virtual ~CODMenuEntry();
    CODMenuEntry(const CODMenuEntry&) = delete;
    CODMenuEntry& operator=(const CODMenuEntry&) = delete;

    int GetThickness() const { return m_nThickness; }
    int SetThickness(int thickness);
    CODImage& GetPicture() { return m_image; }
    CODTxtMov& GetText() { return m_text; }
    void Draw(CDC* dc, const RECT* band);

protected:
    struct Overlay {
        CODImage* pImage;
        RECT* pRect; // from the band's left-top corner
    };
    std::vector<Overlay*> m_vOverlays;
    COLORREF m_crStart;
    COLORREF m_crEnd;
    int m_nThickness;
    CODImage m_image;
    CODFill m_fill;
    CODTxtMov m_text;
};
