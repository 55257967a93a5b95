// Formats that come from outside the code (the resource library's strings) meet the texts the
// server sends only here. A format is used only when its conversions are exactly those the
// caller passes, in order: 's' a text, 'd' an int. Any other format is shown as it stands, with
// a log line, so a changed string can never read an argument that is not there.
#pragma once

#include "host/base/cstring.h"
#include "host/base/types.h"

// TRUE when fmt's conversions are kinds: %s for 's', %d, %i, %u, %x or %X for 'd', each with
// flags, a width and a precision at most, and %% anywhere. A null fmt has none.
BOOL FormatMatches(LPCSTR fmt, LPCSTR kinds);
// The arguments follow kinds.
CString FormatChecked(LPCSTR fmt, LPCSTR kinds, ...);
// Resource string id of the resource library as the format; empty when it is missing.
CString FormatStringId(UINT id, LPCSTR kinds, ...);
// A resource string of the resource library; empty (with a log line) when it is missing.
CString LoadResourceText(UINT id);
