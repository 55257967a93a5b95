// The class library's application profile kept in the registry: the values of CWinApp's
// GetProfileString, GetProfileInt, GetProfileBinary and their Write forms live under
// HKCU "Software\<registry key>\<profile name>\<section>"; an empty section is the profile key
// itself. CWinApp holds one CProfileStore: its SetRegistryKey sets the store's registry key
// and makes the application name the profile name, and each profile call first hands the
// store the application's current m_pszProfileName (callers switch it for a single call)
// and then forwards. Without a registry key, reads give the default and writes fail.
#pragma once

#include "host/base/types.h"

#include <string>

namespace host {

class CProfileStore {
public:
    CProfileStore() = default;

    void SetRegistryKey(LPCSTR lpszRegistryKey);
    void SetProfileName(LPCSTR lpszProfileName);
    const std::string& GetRegistryKey() const { return m_strRegistryKey; }
    const std::string& GetProfileName() const { return m_strProfileName; }

    // The REG_SZ value, else lpszDefault (null reads as empty).
    std::string GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault = nullptr) const;
    // The REG_DWORD value, else nDefault.
    UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault) const;
    // The value's bytes in a new[] block that the caller delete[]s; FALSE with *ppData null
    // and *pBytes 0 when there is none.
    BOOL GetProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, BYTE** ppData, UINT* pBytes) const;

    // A null entry deletes the section's key, a null value the entry.
    BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue);
    BOOL WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue);
    BOOL WriteProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, const BYTE* pData, UINT nBytes);

private:
    // "Software\<registry key>\<profile name>[\<section>]", empty without a registry key.
    std::string SectionPath(LPCSTR lpszSection) const;

    std::string m_strRegistryKey;
    std::string m_strProfileName;
};

} // namespace host
