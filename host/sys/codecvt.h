// "codecvt.dll", the platform's code-page converter, built in on iconv.
#pragma once

#include "host/base/types.h"

namespace host {

// Converts the NUL-terminated src between two Windows code pages into dst, writing at most
// as many bytes as src has (and a terminator) and never ending inside a double-byte
// character. A character that the target lacks becomes defaultChar (low byte first, one byte
// when the high byte is 0; 0 gives "?"). src and dst may be the same buffer. Returns the bytes written.
int CodecvtTranStrCodePage(LPCSTR src, LPSTR dst, int fromCodePage, int toCodePage, int defaultChar);
// Resolved by the client and never called: they log and fail.
int CodecvtTranCodePage();
int CodecvtTranDatCodePage();

} // namespace host
