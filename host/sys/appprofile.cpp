/*
 * Keeps application settings in the registry under HKEY_CURRENT_USER, with a key for each section.
 * SetRegistryKey and SetProfileName supply the parts from which SectionPath builds the path; while
 * the registry key is empty, reads give their default or FALSE and writes return FALSE. Readers
 * open existing keys only, while writers create what is missing. No handle is kept between calls.
 */
#include "host/sys/appprofile.h"

#include "host/base/error.h"
#include "host/sys/registry.h"

#include <cstring>

namespace host {
namespace {

// Closes the key on every way out.
class ScopedKey {
public:
    ~ScopedKey()
    {
        if (m_h)
            RegCloseKey(m_h);
    }
    // Fill it once per object: a second open would overwrite the first handle, which would then
    // stay open.
    HKEY* Out() { return &m_h; }
    HKEY Get() const { return m_h; }

private:
    HKEY m_h = nullptr;
};

bool OpenForRead(const std::string& path, ScopedKey& key)
{
    return !path.empty() && RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, key.Out()) == ERROR_SUCCESS;
}

bool OpenForWrite(const std::string& path, ScopedKey& key)
{
    return !path.empty()
        && RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE | KEY_READ,
               nullptr, key.Out(), nullptr)
        == ERROR_SUCCESS;
}

// The value's type and bytes; a value that grows between the size query and the read (another
// process wrote it) is asked for again.
bool ReadValue(HKEY key, LPCSTR entry, DWORD& type, std::string& bytes)
{
    // If the query says 10 bytes and the value grows to 24 before the read, the read gives
    // ERROR_MORE_DATA and the next round allocates 24. Four rounds bound the loop when a writer
    // keeps enlarging the value.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = 0;
        if (RegQueryValueEx(key, entry, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return false;
        bytes.assign(size, '\0');
        LONG result = RegQueryValueEx(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size);
        if (result == ERROR_SUCCESS) {
            // The value may also have shrunk since the query, so the size from the read is the one
            // that counts.
            bytes.resize(size);
            return true;
        }
        if (result != ERROR_MORE_DATA)
            return false;
    }
    return false;
}

} // namespace

void CProfileStore::SetRegistryKey(LPCSTR lpszRegistryKey)
{
    m_strRegistryKey = lpszRegistryKey ? lpszRegistryKey : "";
}

void CProfileStore::SetProfileName(LPCSTR lpszProfileName)
{
    m_strProfileName = lpszProfileName ? lpszProfileName : "";
}

std::string CProfileStore::SectionPath(LPCSTR lpszSection) const
{
    if (m_strRegistryKey.empty())
        return std::string();
    // With registry key Vendor, profile App and section Window this gives
    // Software\Vendor\App\Window. An empty profile name drops its level, and a null or empty
    // section gives the profile key itself.
    std::string path = "Software\\" + m_strRegistryKey;
    if (!m_strProfileName.empty())
        path += "\\" + m_strProfileName;
    if (lpszSection && *lpszSection)
        path += std::string("\\") + lpszSection;
    return path;
}

std::string CProfileStore::GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault) const
{
    std::string fallback = lpszDefault ? lpszDefault : "";
    ScopedKey key;
    if (!lpszEntry || !OpenForRead(SectionPath(lpszSection), key))
        return fallback;
    DWORD type = 0;
    std::string text;
    if (!ReadValue(key.Get(), lpszEntry, type, text) || (type != REG_SZ && type != REG_EXPAND_SZ))
        return fallback;
    // Stored strings usually include their terminator, so abc arrives as 4 bytes and is cut to 3.
    // c_str() adds a terminator of its own, which bounds strlen for data stored without one.
    text.resize(std::strlen(text.c_str()));
    return text;
}

UINT CProfileStore::GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault) const
{
    ScopedKey key;
    if (!lpszEntry || !OpenForRead(SectionPath(lpszSection), key))
        return static_cast<UINT>(nDefault);
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    // The buffer holds one DWORD, so a longer value fails the query, and a shorter one or another
    // type fails the tests after it; each gives the default.
    if (RegQueryValueEx(key.Get(), lpszEntry, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS
        || type != REG_DWORD || size != sizeof(value))
        return static_cast<UINT>(nDefault);
    // A stored -1 comes back as 4294967295; converting it to int restores the sign.
    return value;
}

BOOL CProfileStore::GetProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, BYTE** ppData, UINT* pBytes) const
{
    if (!ppData || !pBytes)
        return FALSE;
    *ppData = nullptr;
    *pBytes = 0;
    ScopedKey key;
    if (!lpszEntry || !OpenForRead(SectionPath(lpszSection), key))
        return FALSE;
    DWORD type = 0;
    std::string bytes;
    if (!ReadValue(key.Get(), lpszEntry, type, bytes))
        return FALSE;
    // The caller owns the array and frees it with delete[]. An empty value still gets one byte
    // allocated, so success gives a non-null pointer even with *pBytes at 0.
    BYTE* data = new BYTE[bytes.size() ? bytes.size() : 1];
    std::memcpy(data, bytes.data(), bytes.size());
    UINT got = static_cast<UINT>(bytes.size());
    *ppData = data;
    *pBytes = got;
    return TRUE;
}

BOOL CProfileStore::WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue)
{
    // A null entry deletes the whole section, and further down a null value deletes the single
    // entry.
    if (!lpszEntry) {
        if (!lpszSection || !*lpszSection)
            return FALSE; // the profile key itself stays
        ScopedKey app;
        // The section's name is relative to its parent, so the profile key is opened and not the
        // section.
        return OpenForWrite(SectionPath(nullptr), app) && RegDeleteKey(app.Get(), lpszSection) == ERROR_SUCCESS;
    }
    ScopedKey key;
    if (!OpenForWrite(SectionPath(lpszSection), key))
        return FALSE;
    if (!lpszValue)
        return RegDeleteValue(key.Get(), lpszEntry) == ERROR_SUCCESS;
    // The size includes the terminator: abc is stored as 4 bytes.
    return RegSetValueEx(key.Get(), lpszEntry, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpszValue),
               static_cast<DWORD>(std::strlen(lpszValue) + 1))
        == ERROR_SUCCESS;
}

BOOL CProfileStore::WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue)
{
    ScopedKey key;
    if (!lpszEntry || !OpenForWrite(SectionPath(lpszSection), key))
        return FALSE;
    DWORD value = static_cast<DWORD>(nValue);
    return RegSetValueEx(key.Get(), lpszEntry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value))
        == ERROR_SUCCESS;
}

BOOL CProfileStore::WriteProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, const BYTE* pData, UINT nBytes)
{
    ScopedKey key;
    // Arguments are tested before OpenForWrite, so a refused call creates no key. Null data is
    // accepted with a length of 0 and stores an empty value.
    if (!lpszEntry || (!pData && nBytes) || !OpenForWrite(SectionPath(lpszSection), key))
        return FALSE;
    return RegSetValueEx(key.Get(), lpszEntry, 0, REG_BINARY, pData, nBytes) == ERROR_SUCCESS;
}

} // namespace host
