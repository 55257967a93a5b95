// The process-wide paths and flags that the skinned windows and the table client read, and
// the two skin value formats (colour and pair) of the skin INI files.
#pragma once

#include "host/base/colour.h"
#include "host/base/types.h"
#include "host/sys/module.h"

struct SkinPaths {
    char szProgramFolder[MAX_PATH] = {}; // without a trailing backslash
    char szProductIni[MAX_PATH] = {};
    char szProductName[64] = {};
    char szSkinFolder[MAX_PATH] = {};
    char szSkinIni[MAX_PATH] = {};
    BOOL bSkinnedDialogs = FALSE;
    BOOL bSkinResourceMode = FALSE;
    HMODULE hSkinResource = nullptr;
    char szLibraryFolder[MAX_PATH] = {}; // empty: outside libraries load by bare name
    int nLocalCodePage = 936;
    int nLoginValue = 2;
};

extern SkinPaths g_skinPaths;

// An owner of the skinned windows may bring a folder of its own for the theme.
struct SkinPathsOwner {
    char szFolder[MAX_PATH];
};

// FALSE when the module file name cannot be read or a path would not fit.
BOOL SetSkinPaths(LPCSTR product, BOOL sharedTheme, const SkinPathsOwner* owner = nullptr);

// "r,g,b" (b 0 when missing), one number of two or more characters as 0xRRGGBB (decimal or
// 0x), or one digit returned as 0 to 9; empty or missing: the default.
COLORREF ReadIniColor(LPCSTR section, LPCSTR key, COLORREF crDefault, LPCSTR iniPath);
// "a,b" sets both, "a" only the first; empty or missing leaves both.
void ReadIniPair(LPCSTR section, LPCSTR key, int out[2], LPCSTR iniPath);
