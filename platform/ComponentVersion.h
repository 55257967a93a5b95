// The version of an installed platform file, read from its version block.
#pragma once

#include "host/base/types.h"

class CComponentVersion {
public:
    CComponentVersion() = default;
    ~CComponentVersion();
    CComponentVersion(const CComponentVersion&) = delete;
    CComponentVersion& operator=(const CComponentVersion&) = delete;

    // file in the platform component's folder: the HKCU value "path" of
    // "Software\Zekora\Game\<component>" ("Share" when empty or null).
    BOOL Locate(LPCSTR file, LPCSTR component);
    // An empty path reads the program's own file. FALSE (version 0) without a version block.
    BOOL Read(LPCSTR path);
    // Up to four numbers split by "." (or by "," when there is no dot), compared in order as
    // unsigned 16-bit numbers; missing parts are 0.
    BOOL IsAtLeast(LPCSTR version) const;

    const WORD* GetParts() const { return m_wParts; }
    LPCSTR GetText() const { return m_szText; }
    LPCSTR GetPath() const { return m_szPath; }

private:
    char m_szPath[260] = {};
    BYTE* m_pVersionData = nullptr;
    WORD m_wParts[4] = {};
    char m_szText[64] = {};
};

// The parts of a version text as IsAtLeast reads them.
void ParseVersionParts(LPCSTR text, WORD parts[4]);
