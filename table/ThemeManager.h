// The table's look: the active theme's layout values of the window's size class, its
// animation timings and fonts, every picture with the tile sheets and their metrics, and the
// drawing helpers the table and the game windows share. The theme is ".\TAVK.ini" `[theme]`
// `theme` (default "default"), its INI file ".\<name>.thm" and its picture folder <name>.
// Layout values are read by section base name ("MainWnd") and key ("rcAvatar2"); pictures by
// their file name ("mainback.bmp", "wind2.bmp", "tile\\Dice.bmp", "default\\state.bmp").
#pragma once

#include "host/gdi/dc.h"
#include "host/gdi/font.h"
#include "host/windows.h"
#include "table/GameView.h"

#include <map>
#include <memory>
#include <string>

class CGifAnimSet;

struct MachineInfo {
    DWORD dwRamKB = 0;
    DWORD dwCpuMHz = 0;
    DWORD dwOsMajor = 0;
    DWORD dwOsMinor = 0;
    char szOsName[64] = {};
};

// The animations whose timings the theme carries, in the theme file's order.
enum CartoonId {
    CARTOON_UP,
    CARTOON_MOVE,
    CARTOON_DISCARD,
    CARTOON_SORT,
    CARTOON_DRAWTILE,
    CARTOON_HUNTILE,
    CARTOON_SHOWTILE,
    CARTOON_DICE,
    CARTOON_SHUFFLE,
    CARTOON_PUSHTILE,
    CARTOON_CALL,
    CARTOON_WIN,
    CARTOON_AWARD,
    CARTOON_LIGHTBALL,
    CARTOON_COUNT
};

struct CartoonTiming {
    int nInterval = 0; // ms per frame, at least 1
    int nLoops = 0; // frames, at least 1
};

// Per picture row: the body cell, the face cell (0 for rows without faces) and the spacing
// the tile layout steps by.
struct TileMetrics {
    int nBodyWidth = 0;
    int nBodyHeight = 0;
    int nFaceWidth = 0;
    int nFaceHeight = 0;
    int nSpacing = 0;
};

enum ThemeFont { THEMEFONT_NORMAL, THEMEFONT_SMALL, THEMEFONT_BOLD, THEMEFONT_SMALLBOLD, THEMEFONT_COUNT };
static_assert(int(THEMEFONT_NORMAL) == int(IGameViewTheme::FONT_FIRST)
    && int(THEMEFONT_BOLD) == int(IGameViewTheme::FONT_SECOND));

class CThemeManager : public IGameViewTheme {
public:
    static constexpr int kTileRows = 20;
    static constexpr int kScratchWidth = 800;
    static constexpr int kScratchHeight = 201;

    CThemeManager();
    virtual ~CThemeManager();
    CThemeManager(const CThemeManager&) = delete;
    CThemeManager& operator=(const CThemeManager&) = delete;

    // Keeps the view, draws under its animation table's lock and becomes the theme it reads.
    BOOL Init(CGameView* pView, int nWidth, int nHeight);
    // The view goes before the theme does (a start-up that ends after the theme loaded).
    void ForgetView()
    {
        m_pGameView = nullptr;
        m_pAnimTable = nullptr;
    }
    BOOL Resize(int nWidth, int nHeight);

    static BOOL GetMachineInfo(MachineInfo* pInfo);
    // At least 256000 KB of memory and 700 MHz.
    static BOOL IsFastMachine(const MachineInfo& info);
    BOOL LoadLayout();
    void LoadCartoonConfig();
    void LoadFonts();
    static BOOL ReadRect(LPCSTR pszSection, LPCSTR pszKey, RECT* pRect, LPCSTR pszFile);
    static BOOL ReadPoint(LPCSTR pszSection, LPCSTR pszKey, POINT* pPoint, LPCSTR pszFile);

    BOOL LoadImages();
    void FreeImages();
    HBITMAP LoadThemeBitmap(LPCSTR pszFolder, LPCSTR pszName, BOOL bSmall);
    BOOL LoadThemeGif(CGifAnimSet* pSet, LPCSTR pszFolder, LPCSTR pszName, BOOL bSmall);
    HBITMAP LoadPicture(LPCSTR pszPath);
    void NoteFailedFile(LPCSTR pszPath);

    // Each takes the animation table's lock: the shared DCs serve the render thread too.
    void DrawBitmap(HDC hdc, int x, int y, int cx, int cy, HBITMAP hbm, int xSrc, int ySrc, DWORD dwRop) override;
    void DrawTransparent(HDC hdc, int x, int y, int cx, int cy, HBITMAP hbm, int xSrc, int ySrc, COLORREF crKey);
    void DrawAlpha(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, BYTE nAlpha, BOOL bMasked);
    void DrawSpriteFrame(HDC hdc, CGifAnimSet* pSet, CGifAnimSet* pMask, int nFrame, int x, int y);
    BOOL SetWindowRgnFromBitmap(HWND hWnd, HBITMAP hbm, int nCorner, COLORREF crKey);

    // The layout. A section's base name and a key; false (and an empty value) when not read.
    BOOL GetRect(LPCSTR pszSection, LPCSTR pszKey, RECT* pRect) const;
    BOOL GetPoint(LPCSTR pszSection, LPCSTR pszKey, POINT* pPoint) const;
    RECT Rect(LPCSTR pszSection, LPCSTR pszKey) const override;
    POINT Point(LPCSTR pszSection, LPCSTR pszKey) const override;
    // Numbers, and the values derived from pictures while the layout is read:
    // Calltip nCellWidth, nHeight, nLeftWidth, nRightWidth; ResultWnd nWidth, nHeight;
    // ThemeSoundWnd nTipWidth, nTipHeight; HelpWnd nWidth, nHeight.
    int Number(LPCSTR pszSection, LPCSTR pszKey) const override;
    const CartoonTiming& GetTiming(int nCartoon) const;
    HFONT GetFont(int nFont) const override;

    HBITMAP GetBitmap(LPCSTR pszName) const override;
    // "state4.gif", "state4_a.gif", "award0.gif", "lightball_a.gif", ...
    CGifAnimSet* GetGifSet(LPCSTR pszName) const;
    HBITMAP GetTileBody(int nRow) const;
    HBITMAP GetTileFace(int nRow) const;
    const TileMetrics& GetTileMetrics(int nRow) const;
    // How much lower a row's face is drawn in its body cell (row 3 only).
    int GetFaceOffset(int nRow) const;

    HDC GetMemDC() const { return m_hdcMem; }
    HDC GetScratchDC() const { return m_hdcScratch; }
    HBITMAP GetScratchBitmap() const { return m_hbmScratch; }
    // A DC holding the kept picture of a composed tile (body, face, marks and shading, before the
    // mask), as big as the scratch's cx by cy; *pbNew: just made, still to be composed. Null when
    // none can be kept. Kept until the images go; under the table's lock, as the scratch DC.
    HDC SelectComposedTile(DWORD dwKey, int cx, int cy, BOOL* pbNew);
    CGameView* GetGameView() const { return m_pGameView; }
    // The animation table whose lock the drawing helpers take (null: none): the game view's,
    // or one a test hands in.
    CAnimationMgr* GetAnimationTable() const { return m_pAnimTable; }
    void SetAnimationTable(CAnimationMgr* pTable) { m_pAnimTable = pTable; }

    // Below the caption and left of the chat column: where the table's tiles may be drawn.
    RECT GetTableArea() const;

    // The large layout: wider than 800 and taller than 600.
    BOOL IsLarge() const { return m_nWidth > 800 && m_nHeight > 600; }
    LPCSTR GetThemeName() const { return m_szTheme; }
    // The file a failed Init could not load (a picture, or the theme file), empty when none.
    LPCSTR GetFailedFile() const { return m_szFailedFile; }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    const MachineInfo& GetMachine() const { return m_machine; }
    BOOL IsFast() const { return m_bFastMachine; }
    BOOL IsWin9x() const { return m_bWin9x; }

    // The interval defaults of a slow and of a fast machine, with the loop counts.
    static CartoonTiming DefaultTiming(int nCartoon, BOOL bFast);

private:
    struct LayoutValue {
        char cKind = 0; // 'r', 'p' or 'n'
        RECT rc {};
        POINT pt {};
        int n = 0;
    };
    struct KeyRead;

    BOOL ReadKeys(const KeyRead* pKeys, int nCount, LPCSTR pszBase, LPCSTR pszFile);
    BOOL ReadOne(const KeyRead& k, int nIndex, LPCSTR pszBase, LPCSTR pszSection, LPCSTR pszFile);
    void SetDerived(LPCSTR pszSection, LPCSTR pszKey, int n);
    HBITMAP Picture(LPCSTR pszName, char cLetter, LPCSTR pszLog);
    BOOL Gif(LPCSTR pszName, LPCSTR pszLog);
    void ComputeTileMetrics();
    void FreeComposedTiles();
    void FreeFonts();

    char m_szTheme[32];
    char m_szFailedFile[MAX_PATH];
    int m_nWidth;
    int m_nHeight;
    MachineInfo m_machine;
    BOOL m_bFastMachine;
    BOOL m_bWin9x;
    HDC m_hdcMem;
    HBITMAP m_hbmMemOld;
    HDC m_hdcScratch;
    HBITMAP m_hbmScratch;
    HBITMAP m_hbmScratchOld;
    HDC m_hdcComposed;
    HBITMAP m_hbmComposedOld;
    std::map<DWORD, HBITMAP> m_composed;
    CGameView* m_pGameView;
    CAnimationMgr* m_pAnimTable;
    HFONT m_ahFont[THEMEFONT_COUNT];
    std::map<std::string, LayoutValue> m_layout;
    CartoonTiming m_aTiming[CARTOON_COUNT];

    std::map<std::string, HBITMAP> m_pictures;
    std::map<std::string, std::unique_ptr<CGifAnimSet>> m_gifs;
    HBITMAP m_ahbmBody[kTileRows];
    HBITMAP m_ahbmFace[kTileRows];
    TileMetrics m_aMetrics[kTileRows];
};

// While it lives, what a DC draws stays in the theme's table area: walls and tiles that slide
// into place never cross the caption or the chat column.
class CTableAreaClip {
public:
    CTableAreaClip(HDC hdc, const CThemeManager* pTheme);
    ~CTableAreaClip();
    CTableAreaClip(const CTableAreaClip&) = delete;
    CTableAreaClip& operator=(const CTableAreaClip&) = delete;

private:
    HDC m_hdc;
    int m_nSaved;
};
