/*
 * Binds to the converter DLL at run time and forwards conversions through a pointer kept for the
 * life of the process. LoadCodePageLibrary has to succeed once before TranStrCodePage does
 * anything; until then dst is left untouched.
 */
#include "platform/CodePageLib.h"

#include "host/sys/module.h"
#include "platform/LogFile.h"
#include "platform/SkinPaths.h"

#include <cstdlib>

namespace {

typedef int (*TranCodePageFn)();
typedef int (*TranStrCodePageFn)(LPCSTR src, LPSTR dst, int fromCodePage, int toCodePage, int defaultChar);

HMODULE s_hCodecvt = nullptr;
TranCodePageFn s_pfnTranCodePage = nullptr;
TranCodePageFn s_pfnTranDatCodePage = nullptr;
TranStrCodePageFn s_pfnTranStrCodePage = nullptr;

} // namespace

BOOL LoadCodePageLibrary()
{
    char text[32] = "";
    if (LoadString(AfxGetResourceHandle(), 29936, text, sizeof(text)) <= 0 || text[0] == '\0')
        return FALSE;
    // Stored before the DLL is tried, so the code page is known even when the converter is
    // missing.
    g_skinPaths.nLocalCodePage = std::atoi(text);
    if (!s_hCodecvt)
        s_hCodecvt = LoadLibrary("codecvt.dll");
    if (!s_hCodecvt) {
        theLog.Printf("【LoadCodePageLibrary】codecvt.dll not loaded");
        return FALSE;
    }
    TranCodePageFn a = reinterpret_cast<TranCodePageFn>(GetProcAddress(s_hCodecvt, "TranCodePage"));
    TranCodePageFn b = a ? reinterpret_cast<TranCodePageFn>(GetProcAddress(s_hCodecvt, "TranDatCodePage")) : nullptr;
    TranStrCodePageFn c
        = b ? reinterpret_cast<TranStrCodePageFn>(GetProcAddress(s_hCodecvt, "TranStrCodePage")) : nullptr;
    if (!a || !b || !c) {
        theLog.Printf("【LoadCodePageLibrary】codecvt.dll lacks an export");
        return FALSE;
    }
    // The pointers are set only after all three were found, so a DLL that lacks one leaves the
    // converter marked as not loaded.
    s_pfnTranCodePage = a;
    s_pfnTranDatCodePage = b;
    s_pfnTranStrCodePage = c;
    return TRUE;
}

BOOL IsCodePageLibraryLoaded() { return s_pfnTranStrCodePage != nullptr; }

BOOL TranStrCodePage(LPCSTR src, LPSTR dst, int fromCodePage, int toCodePage, int defaultChar)
{
    if (!s_pfnTranStrCodePage || !src || !dst)
        return FALSE;
    // The converter's own result is dropped; TRUE means only that it was called.
    s_pfnTranStrCodePage(src, dst, fromCodePage, toCodePage, defaultChar);
    return TRUE;
}
