// The platform's language file "LangRsc.ini" in the platform folder, and the registry reads
// that find that folder.
#pragma once

#include "host/base/cstring.h"
#include "host/base/types.h"

// A HKCU string value of at most 1024 bytes, else the default.
CString GetRegString(LPCSTR subKey, LPCSTR value, LPCSTR lpDefault);
// Section "String", key id: a server notice text; empty when the key or the file is missing.
CString GetLangRscString(int id);
// Section "URL": a web address by name; empty when missing.
CString GetLangRscValue(LPCSTR key);

// The profile value "Path" of the profile name "Share" (the platform folder); the application
// installs its class-library profile reader. The default reads HKCU "Software\Zekora\Game\Share".
typedef CString (*SharePathFn)();
void SetSharePathReader(SharePathFn fn);
