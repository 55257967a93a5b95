// The export tables of the three image libraries. Entry points that the client resolves and
// never calls log and fail.
#include "host/codec/internal.h"

#include "host/base/hostlog.h"
#include "host/sys/module.h"

#include <cstring>
#include <iterator>
#include <mutex>
#include <strings.h>

namespace host {

namespace {

#define CODEC_UNPROVIDED(module, name)                                                                                 \
    int Unprovided_##name()                                                                                            \
    {                                                                                                                  \
        HostLog("【" module "】" #name " is not provided");                                                            \
        return 0;                                                                                                      \
    }

CODEC_UNPROVIDED("ZKGIFTGA.dll", Reset)
CODEC_UNPROVIDED("ZKGIFTGA.dll", CreateCurrentBmp)
CODEC_UNPROVIDED("ZKGIFTGA.dll", LoadTGAFile)
CODEC_UNPROVIDED("ZKGIFTGA.dll", LoadTgaFromMem)
CODEC_UNPROVIDED("ZKGIFTGA.dll", CreateBitmapFromTGA)
CODEC_UNPROVIDED("ZKGIFTGA.dll", CloseTGAHandle)
CODEC_UNPROVIDED("ZKGIFTGA.dll", GetTgaWidth)
CODEC_UNPROVIDED("ZKGIFTGA.dll", GetTgaHeight)
CODEC_UNPROVIDED("ZKGIFTGA.dll", GetTgaPalNum)
CODEC_UNPROVIDED("ZKGIFTGA.dll", GetTgaPixelDepth)
CODEC_UNPROVIDED("ZKGIFTGA.dll", GetTgaGetImageData)
CODEC_UNPROVIDED("ZKGIFTGA.dll", GetTgaGetImagePalData)
CODEC_UNPROVIDED("ZKGIFTGA.dll", GetTgaGetImageAlphaData)
CODEC_UNPROVIDED("ZKJPG.dll", LoadJpgFileImageData)
CODEC_UNPROVIDED("ZKJPG.dll", LoadJpgImageDataFromMem)
CODEC_UNPROVIDED("ZKJPG.dll", LoadJpgFile)
CODEC_UNPROVIDED("ZKJPG.dll", WriteBitmapToJpeg)
CODEC_UNPROVIDED("ZKJPG.dll", WriteDibToJpegMEM)
CODEC_UNPROVIDED("ZKJPG.dll", GetPointerFromHandleLock)
CODEC_UNPROVIDED("ZKJPG.dll", UnLockDataHandle)
CODEC_UNPROVIDED("ZKJPG.dll", FreeDataHandle)
CODEC_UNPROVIDED("ZKPNG.dll", LoadPNGFile)
CODEC_UNPROVIDED("ZKPNG.dll", WriteBmpToPNGMem)
CODEC_UNPROVIDED("ZKPNG.dll", WriteBmpToPNGFile)
CODEC_UNPROVIDED("ZKPNG.dll", WriteImageDataToPNGMem)

#undef CODEC_UNPROVIDED

template <class F> FARPROC Export(F* f) { return reinterpret_cast<FARPROC>(f); }

// Not const: a test hides an entry by clearing its address; the module keeps the originals.
BuiltinExport s_aGif[] = {
    { "LoadGifFromMem", Export(&codec::GifLoadGifFromMem) },
    { "LoadGifFile", Export(&codec::GifLoadGifFile) },
    { "GetImageSize", Export(&codec::GifGetImageSize) },
    { "GetGlobalColorIndexTotal", Export(&codec::GifGetGlobalColorIndexTotal) },
    { "GetGlobalColorIndexData", Export(&codec::GifGetGlobalColorIndexData) },
    { "GetNextRawFrameData", Export(&codec::GifGetNextRawFrameData) },
    { "GetNextImage", Export(&codec::GifGetNextImage) },
    { "CloseGifHandle", Export(&codec::GifCloseGifHandle) },
    { "Reset", Export(&Unprovided_Reset) },
    { "CreateCurrentBmp", Export(&Unprovided_CreateCurrentBmp) },
    { "LoadTGAFile", Export(&Unprovided_LoadTGAFile) },
    { "LoadTgaFromMem", Export(&Unprovided_LoadTgaFromMem) },
    { "CreateBitmapFromTGA", Export(&Unprovided_CreateBitmapFromTGA) },
    { "CloseTGAHandle", Export(&Unprovided_CloseTGAHandle) },
    { "GetTgaWidth", Export(&Unprovided_GetTgaWidth) },
    { "GetTgaHeight", Export(&Unprovided_GetTgaHeight) },
    { "GetTgaPalNum", Export(&Unprovided_GetTgaPalNum) },
    { "GetTgaPixelDepth", Export(&Unprovided_GetTgaPixelDepth) },
    { "GetTgaGetImageData", Export(&Unprovided_GetTgaGetImageData) },
    { "GetTgaGetImagePalData", Export(&Unprovided_GetTgaGetImagePalData) },
    { "GetTgaGetImageAlphaData", Export(&Unprovided_GetTgaGetImageAlphaData) },
};

BuiltinExport s_aJpg[] = {
    { "LoadJpgFromMem", Export(&codec::JpgLoadJpgFromMem) },
    { "WriteDibToJpeg", Export(&codec::JpgWriteDibToJpeg) },
    { "LoadJpgFileImageData", Export(&Unprovided_LoadJpgFileImageData) },
    { "LoadJpgImageDataFromMem", Export(&Unprovided_LoadJpgImageDataFromMem) },
    { "LoadJpgFile", Export(&Unprovided_LoadJpgFile) },
    { "WriteBitmapToJpeg", Export(&Unprovided_WriteBitmapToJpeg) },
    { "WriteDibToJpegMEM", Export(&Unprovided_WriteDibToJpegMEM) },
    { "GetPointerFromHandleLock", Export(&Unprovided_GetPointerFromHandleLock) },
    { "UnLockDataHandle", Export(&Unprovided_UnLockDataHandle) },
    { "FreeDataHandle", Export(&Unprovided_FreeDataHandle) },
};

BuiltinExport s_aPng[] = {
    { "LoadPNGFromMem", Export(&codec::PngLoadPNGFromMem) },
    { "LoadPNGFile", Export(&Unprovided_LoadPNGFile) },
    { "WriteBmpToPNGMem", Export(&Unprovided_WriteBmpToPNGMem) },
    { "WriteBmpToPNGFile", Export(&Unprovided_WriteBmpToPNGFile) },
    { "WriteImageDataToPNGMem", Export(&Unprovided_WriteImageDataToPNGMem) },
};

struct Module {
    BuiltinModule module;
    std::vector<FARPROC> vSaved;
};

Module s_aModules[] = {
    { { "ZKGIFTGA.dll", s_aGif, std::size(s_aGif) }, {} },
    { { "ZKJPG.dll", s_aJpg, std::size(s_aJpg) }, {} },
    { { "ZKPNG.dll", s_aPng, std::size(s_aPng) }, {} },
};

std::mutex s_lock;

} // namespace

void RegisterCodecModules()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        for (Module& m : s_aModules) {
            for (size_t i = 0; i < m.module.nExports; ++i)
                m.vSaved.push_back(m.module.pExports[i].pfn);
            RegisterBuiltinModule(&m.module);
        }
    });
}

void HideCodecExport(const char* module, const char* name, bool hidden)
{
    RegisterCodecModules();
    std::lock_guard<std::mutex> guard(s_lock);
    for (Module& m : s_aModules) {
        if (!module || strcasecmp(m.module.pszName, module) != 0)
            continue;
        auto* exports = const_cast<BuiltinExport*>(m.module.pExports);
        for (size_t i = 0; i < m.module.nExports; ++i)
            if (name && std::strcmp(exports[i].pszName, name) == 0)
                exports[i].pfn = hidden ? nullptr : m.vSaved[i];
    }
}

} // namespace host
