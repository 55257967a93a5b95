// "ZKZip.dll", the platform's zlib library, built in: "compress" and "uncompress" with zlib's
// argument order and result convention, sizes in 32-bit words as the client passes them.
#pragma once

#include "host/base/types.h"

namespace host {

// zlib's uncompress: 0 on success with *pdwDestLen set to the bytes produced; a zlib error
// (negative) when the stream is damaged, does not fit or the arguments are bad.
int ZipUncompress(BYTE* dest, ULONG* pdwDestLen, const BYTE* source, ULONG dwSourceLen);
// Resolved by the client and never called: it logs and fails.
int ZipCompress(BYTE* dest, ULONG* pdwDestLen, const BYTE* source, ULONG dwSourceLen);

// Makes the module known to LoadLibrary; later calls do nothing.
void RegisterZipModule();

} // namespace host
