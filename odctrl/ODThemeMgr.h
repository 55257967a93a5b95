// The library's one theme store: the skin INI and the resource source its pictures and cursors
// come from (a resource library in mode 1, a resource package in mode 0), and the hidden window
// that reloads the skin when the theme message arrives.
#pragma once

#include "host/user/afxwin.h"
#include "odctrl/ODIniStore.h"
#include "odctrl/ODPackFile.h"

#include <string>

class CODImage;

class CODThemeMgr {
public:
    CODThemeMgr();
    virtual ~CODThemeMgr();
    CODThemeMgr(const CODThemeMgr&) = delete;
    CODThemeMgr& operator=(const CODThemeMgr&) = delete;

    int Init(const char* path, int mode);
    void Free();
    COLORREF GetColor(const char* section, const char* key, COLORREF def);
    int GetString(const char* section, const char* key, const char* def, char* buffer, int size);
    BOOL GetPoint(const char* section, const char* key, POINT* out);
    void LoadImageSpec(const char* spec, CODImage* image);
    HBITMAP LoadBitmap(int number, const char* type);
    HCURSOR LoadCursor(int number);
    HBITMAP LoadPackedImage(const char* name);
    HCURSOR LoadPackedCursor(const char* name);

    int GetMode() const { return m_nMode; }
    HMODULE GetResourceLibrary() const { return m_hResLib; }
    // What the last Init could not load: the skin INI, its resource library or the package;
    // empty when it loaded whole.
    const char* GetFailedFile() const { return m_strFailed.c_str(); }
    // The file the skin's values come from (mode 1) and the resource library it named.
    const char* GetSkinFile() const { return m_strPath.c_str(); }
    const char* GetLibraryFile() const { return m_strLibrary.c_str(); }

protected:
    // A package entry's data (delete[] it), its extra block dropped; null in mode 1 or when missing.
    BYTE* ReadEntry(const char* name, int* size);

    CODPackFile m_packFile;
    CODIniStore m_skinIni;
    int m_nMode;
    HMODULE m_hResLib;
    std::string m_strPath;
    std::string m_strLibrary;
    std::string m_strFailed;
};

class CODThemeWnd : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    afx_msg int OnCreate(LPCREATESTRUCT cs);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// The one theme store and the one theme window.
CODThemeMgr& ODThemeMgr();
CODThemeWnd& ODThemeWnd();
