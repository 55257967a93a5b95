// The table canvas: the layered stage with the table's own animation table. It draws the table
// picture, the game model and the side texts into the kept layers, has each entry's owner draw
// its sprite, and lays the inactive-window title over the finished frame.
#pragma once

#include "host/base/cstring.h"
#include "table/AnimationMgr.h"
#include "table/LayeredStage.h"

// Strings of the mini-help panel and the caption.
#define IDS_MINIHELP_MINFAN 13103
#define IDS_CAPTION_PLAYER 13117
#define IDS_CAPTION_ONLOOKER 13118
#define IDS_MINIHELP_SCORE 13140
#define IDS_MINIHELP_OPTION_ON 13141
#define IDS_MINIHELP_OPTION_OFF 13142
#define IDS_MINIHELP_STANDARD 13143

// Option bits of the mini-help panel (bit indices 8 and 4 of the configuration's option word).
#define MINIHELP_OPTION_LINE3 0x100
#define MINIHELP_OPTION_LINE5 0x010

// What the mini-help panel shows of the game configuration.
struct MiniHelpInfo {
    BOOL bShow = TRUE;
    CString strDescription;
    int anScore[2] = {}; // the two values of the second line
    DWORD dwOptions = 0;
    int nMinFan = 0; // the value of the fourth line
};

// What the view asks of the client game object. Called on the render thread with the animation
// table's lock held.
class IGameViewModel {
public:
    // The background layer: panels, walls, the wild-tile indicator and the round pictures.
    virtual void DrawTable(HDC hdc) = 0;
    // The overlay layer: hands, melds, discards, the walls in play.
    virtual void DrawPlayers(HDC hdc) = 0;
    virtual void GetMiniHelp(MiniHelpInfo* pInfo) = 0;

protected:
    ~IGameViewModel() = default;
};

// What the view asks of its owner, the main frame (render thread, table's lock held).
class IGameViewOwner {
public:
    // The client game object, or null while the table has none.
    virtual IGameViewModel* GetGameModel() = 0;
    virtual void DrawMeldChoices(HDC hdc) = 0;
    virtual void DrawReadyHints(HDC hdc) = 0;

protected:
    ~IGameViewOwner() = default;
};

// What the view reads of the theme: pictures by file name, layout values by section base name
// and key, the fonts, and the copy through the theme's shared memory DC.
class IGameViewTheme {
public:
    enum { FONT_FIRST = 0, FONT_SECOND = 2 }; // FontHeight; FontHeight2, bold

    virtual HBITMAP GetBitmap(LPCSTR pszName) const = 0;
    virtual RECT Rect(LPCSTR pszSection, LPCSTR pszKey) const = 0;
    virtual POINT Point(LPCSTR pszSection, LPCSTR pszKey) const = 0;
    virtual int Number(LPCSTR pszSection, LPCSTR pszKey) const = 0;
    virtual HFONT GetFont(int nFont) const = 0;
    virtual void DrawBitmap(HDC hdc, int x, int y, int cx, int cy, HBITMAP hbm, int xSrc, int ySrc, DWORD dwRop) = 0;

protected:
    ~IGameViewTheme() = default;
};

class CGameView : public CLayeredStage {
public:
    static constexpr int kFrameInterval = 31;
    static constexpr COLORREF kKeyColour = RGB(255, 0, 255);
    static constexpr COLORREF kMiniHelpColour = 0xD1D3A5;
    static constexpr COLORREF kCaptionColour = 0xC1AB80;

    CGameView();
    ~CGameView() override;

    // pInit->pOwner is the view's IGameViewOwner (null: a view without a game). Starts the
    // render thread on the view's own table.
    BOOL Init(StageInit* pInit) override;
    // The table area left of the chat panel: {0, 0, left of the theme's rcChatDlg, 768}.
    void GetViewRect(RECT* pRect) override;
    void EndFrame() override;
    void DrawBackground(HDC hdc, const RECT* rcView, const RECT* rcClip) override;
    void DrawOverlay(HDC hdc, const RECT* rcView, const RECT* rcClip) override;
    void DrawSprite(HDC hdc, const RECT* rcView, AnimEntry* pEntry) override;

    // WM_ACTIVATEAPP: while inactive every frame carries the inactive-title picture.
    void SetActive(BOOL bActive);
    BOOL IsActive() const;
    void SetTheme(IGameViewTheme* pTheme) { m_pTheme = pTheme; }
    IGameViewTheme* GetTheme() const { return m_pTheme; }
    IGameViewOwner* GetOwner() const { return m_pOwner; }
    // The table every window adds its animations to, and whose lock guards the theme's shared DCs.
    CAnimationMgr* GetAnimationTable() { return &m_animMgr; }

    CAnimationMgr m_animMgr;

protected:
    void DrawMiniHelp(HDC hdc, IGameViewModel* pModel);
    void DrawCaption(HDC hdc);

    IGameViewOwner* m_pOwner = nullptr;
    IGameViewTheme* m_pTheme = nullptr;
    volatile LONG m_bActive = 1; // written by the user-interface thread, read by the render thread
};
