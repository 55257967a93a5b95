// "ZKCompress.dll", the platform's buffer compression library, built in on zlib.
#pragma once

#include "host/base/types.h"

namespace host {

// Unpacks the zlib stream src (srcLength bytes) into dst (dstSize bytes). Returns the bytes
// written, 0 when the stream is damaged, does not fit or the arguments are bad.
int ZkZipUncompress(void* dst, int dstSize, const void* src, int srcLength);
// Resolved by the client and never called: it logs and fails.
int ZkZipCompress(void* dst, int dstSize, const void* src, int srcLength);

// Makes the module known to LoadLibrary; later calls do nothing.
void RegisterCompressModule();

} // namespace host
