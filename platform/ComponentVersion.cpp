/*
 * Reads a file's fixed version numbers and compares them with a version given as text. Locate
 * builds a path from the registry and hands it to Read, whose results IsAtLeast then uses. A
 * failed Read leaves the earlier results in place.
 */
#include "platform/ComponentVersion.h"

#include "host/sys/crt.h"
#include "host/sys/file.h"
#include "host/sys/module.h"
#include "platform/LangRsc.h"
#include "platform/LogFile.h"

#include <cstdlib>
#include <cstring>
#include <new>

CComponentVersion::~CComponentVersion() { delete[] m_pVersionData; }

BOOL CComponentVersion::Locate(LPCSTR file, LPCSTR component)
{
    if (!component || !*component)
        component = "Share";
    char name[260];
    _snprintf(name, sizeof(name), "%s", component); // at most 259 bytes of it
    CString key;
    key.Format("Software\\Zekora\\Game\\%s", name);
    const CString path = GetRegString(key, "path", "") + "\\" + (file ? file : "");
    return Read(path);
}

BOOL CComponentVersion::Read(LPCSTR path)
{
    // Declared out here because path may point to it until the end; an empty path means the
    // running program itself.
    char own[MAX_PATH] = {};
    if (!path || !*path) {
        if (GetModuleFileName(nullptr, own, sizeof(own)) == 0)
            return FALSE;
        path = own;
    }
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSize(path, &handle);
    if (size == 0)
        return FALSE;
    BYTE* data = new (std::nothrow) BYTE[size];
    if (!data) {
        theLog.Printf("【CComponentVersion::Read】no memory for %lu bytes", static_cast<unsigned long>(size));
        return FALSE;
    }
    LPVOID value = nullptr;
    UINT len = 0;
    if (!GetFileVersionInfo(path, handle, size, data) || !VerQueryValue(data, "\\", &value, &len) || !value
        || len < sizeof(VS_FIXEDFILEINFO)) {
        delete[] data;
        return FALSE;
    }
    VS_FIXEDFILEINFO info;
    std::memcpy(&info, value, sizeof(info));
    // The old block is released only now that the new one has passed every check.
    delete[] m_pVersionData;
    m_pVersionData = data;
    // Each DWORD holds two parts, the higher first: 0x00050001 and 0x0002000A give 5.1.2.10.
    m_wParts[0] = static_cast<WORD>(info.dwFileVersionMS >> 16);
    m_wParts[1] = static_cast<WORD>(info.dwFileVersionMS & 0xFFFF);
    m_wParts[2] = static_cast<WORD>(info.dwFileVersionLS >> 16);
    m_wParts[3] = static_cast<WORD>(info.dwFileVersionLS & 0xFFFF);
    _snprintf(m_szText, sizeof(m_szText), "%d.%d.%d.%d", m_wParts[0], m_wParts[1], m_wParts[2], m_wParts[3]);
    _snprintf(m_szPath, sizeof(m_szPath), "%s", path);
    return TRUE;
}

void ParseVersionParts(LPCSTR text, WORD parts[4])
{
    for (int i = 0; i < 4; ++i)
        parts[i] = 0;
    if (!text)
        return;
    // Commas separate only when the text has no dot. "5,1" gives 5, 1, 0, 0.
    const char sep = std::strchr(text, '.') ? '.' : ',';
    const char* p = text;
    for (int i = 0; i < 4 && *p; ++i) {
        parts[i] = static_cast<WORD>(std::strtoul(p, nullptr, 10));
        p = std::strchr(p, sep);
        if (!p)
            break;
        ++p;
    }
}

BOOL CComponentVersion::IsAtLeast(LPCSTR version) const
{
    WORD wanted[4];
    ParseVersionParts(version, wanted);
    for (int i = 0; i < 4; ++i)
        if (m_wParts[i] != wanted[i])
            return m_wParts[i] > wanted[i] ? TRUE : FALSE;
    return TRUE;
}
