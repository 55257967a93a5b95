// The platform's code-page converter "codecvt.dll" and the local code page (string 29936 of
// the resource library). Without the converter, texts are shown as received.
#pragma once

#include "host/base/types.h"

// Reads the local code page from the resource library and loads the converter by bare name;
// TRUE only when all three exports resolve. The converter is never unloaded.
BOOL LoadCodePageLibrary();
BOOL IsCodePageLibraryLoaded();

// Converts src into dst between two Windows code pages through the converter: at most as many
// bytes as src has, never ending inside a double-byte character; defaultChar (0x5F5F, "__")
// stands for characters that the target lacks. FALSE when the converter is not loaded.
BOOL TranStrCodePage(LPCSTR src, LPSTR dst, int fromCodePage, int toCodePage, int defaultChar = 0x5F5F);
