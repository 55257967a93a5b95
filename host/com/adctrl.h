// The advertisement control stand-in and the start-up exchange it shares with its wrapper. The
// stand-in shows the address of the page it is given (and the picture itself when the address
// names a local picture file); it never opens a page or a browser. Its calls may come from a
// short worker thread: everything that touches the window runs on the window's thread.
#pragma once

#include "host/base/colour.h"
#include "host/base/types.h"

#include <string>

#define HOST_AD_CLSID "{11DC869E-8872-401D-BE9C-8B139E766743}"

namespace host {

// The answer that dispatch 8 gives for the value of dispatch 7 (first) and its own (second).
inline DWORD AdHandshakeAnswer(DWORD first, DWORD second)
{
    const DWORD mixed = (first ^ 0x5A4B4144u) * 2654435761u;
    return mixed + ((second << 13) | (second >> 19));
}

// Registers the stand-in under the advertisement control's class id (the registry holds it
// from the start; this puts it back after a test replaced it).
void RegisterAdControl();

constexpr COLORREF kAdBackground = 0x00FFFFFF;
constexpr COLORREF kAdTextColour = 0x00800000; // navy
// Local pictures above this size are not read.
constexpr long kAdMaxPictureBytes = 4L << 20;

// The local file of a "file://" address that names a picture (.bmp, .gif, .jpg, .jpeg), or ""
// for anything else: web addresses, pages, a query or anchor, or a ".." component.
std::string AdPicturePath(const char* address);

} // namespace host
