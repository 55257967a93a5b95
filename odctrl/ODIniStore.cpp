#include "odctrl/ODIniStore.h"

#include "host/base/codepage.h"
#include "host/base/error.h"
#include "host/base/strings.h"
#include "host/sys/file.h"
#include "platform/LogFile.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <new>

namespace {

constexpr DWORD kP32 = 0xB7E15163u;
constexpr DWORD kQ32 = 0x9E3779B9u;
constexpr int kRounds = 20;
constexpr int kKeyWords = 2 * kRounds + 4;
constexpr int kMinIdentity = 4;
constexpr int kMaxIdentity = 35;

std::mutex s_settingsLock;
std::string s_strIdentity = "TAVKSKIN";
BYTE s_byTail = 0xA5;
constexpr size_t kFallbackKeyLength = 40;
constexpr int kFallbackKeyBits = 160;
std::string s_strFallbackKey = "TAVK owner-draw skin, default cipher key";

inline DWORD Rotl(DWORD x, DWORD n)
{
    n &= 31;
    return n ? (x << n) | (x >> (32 - n)) : x;
}
inline DWORD Rotr(DWORD x, DWORD n)
{
    n &= 31;
    return n ? (x >> n) | (x << (32 - n)) : x;
}
inline DWORD LoadWord(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16
        | static_cast<DWORD>(p[3]) << 24;
}
inline void StoreWord(BYTE* p, DWORD v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

bool IdentityFits(size_t length) { return length >= kMinIdentity && length <= kMaxIdentity; }

// Spaces only: a tab belongs to the text.
char* StripSpaces(char* begin, char* end)
{
    while (begin < end && *begin == ' ')
        ++begin;
    while (end > begin && end[-1] == ' ')
        --end;
    *end = '\0';
    return begin;
}

// The first ']' that is not the trail byte of a two-byte character.
char* FindClosingBracket(char* p)
{
    for (; *p; ++p) {
        if (*p == ']')
            return p;
        if (static_cast<BYTE>(*p) >= 0x81 && static_cast<BYTE>(*p) <= 0xFE && p[1])
            ++p;
    }
    return nullptr;
}

int CopyOut(const std::string& text, char* buffer, int size)
{
    const int n = static_cast<int>(std::min<size_t>(text.size(), static_cast<size_t>(size - 1)));
    std::memcpy(buffer, text.data(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return n;
}

} // namespace

BOOL ODSetDefaultIdentity(const char* text)
{
    if (!text || !IdentityFits(std::strlen(text))) {
        theLog.Printf("【ODSetDefaultIdentity】an identity text of %d characters is refused",
            text ? static_cast<int>(std::strlen(text)) : -1);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(s_settingsLock);
    s_strIdentity = text;
    return TRUE;
}

std::string ODGetDefaultIdentity()
{
    std::lock_guard<std::mutex> lock(s_settingsLock);
    return s_strIdentity;
}

void ODSetCipherTailByte(BYTE value)
{
    std::lock_guard<std::mutex> lock(s_settingsLock);
    s_byTail = value;
}

BYTE ODGetCipherTailByte()
{
    std::lock_guard<std::mutex> lock(s_settingsLock);
    return s_byTail;
}

BOOL ODSetCipherFallbackKey(const char* text)
{
    const size_t n = text ? std::strlen(text) : 0;
    bool printable = n == kFallbackKeyLength;
    for (size_t i = 0; printable && i < n; ++i)
        printable = text[i] >= 0x20 && text[i] < 0x7F;
    if (!printable) {
        theLog.Printf("【ODSetCipherFallbackKey】a fallback key of %d characters, or not all printable, is refused",
            text ? static_cast<int>(n) : -1);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(s_settingsLock);
    s_strFallbackKey = text;
    return TRUE;
}

std::string ODGetCipherFallbackKey()
{
    std::lock_guard<std::mutex> lock(s_settingsLock);
    return s_strFallbackKey;
}

CODIniCipher::CODIniCipher()
    : m_aKey {}
    , m_bKeySet(0)
{
}

CODIniCipher::~CODIniCipher() = default;

BOOL CODIniCipher::SetKey(const void* key, int bits)
{
    const int words = bits / 32;
    if (!key || words < 1 || words > 8) {
        theLog.Printf("【CODIniCipher::SetKey】a key of %d bits is refused", bits);
        return FALSE;
    }
    DWORD l[8];
    for (int i = 0; i < words; ++i)
        l[i] = LoadWord(static_cast<const BYTE*>(key) + 4 * i);
    m_aKey[0] = kP32;
    for (int i = 1; i < kKeyWords; ++i)
        m_aKey[i] = m_aKey[i - 1] + kQ32;
    DWORD a = 0, b = 0;
    int i = 0, j = 0;
    for (int s = 0; s < 3 * kKeyWords; ++s) {
        a = m_aKey[i] = Rotl(m_aKey[i] + a + b, 3);
        b = l[j] = Rotl(l[j] + a + b, a + b);
        i = (i + 1) % kKeyWords;
        j = (j + 1) % words;
    }
    m_bKeySet = 1;
    return TRUE;
}

void CODIniCipher::EncryptBlock(BYTE* block) const
{
    DWORD a = LoadWord(block), b = LoadWord(block + 4), c = LoadWord(block + 8), d = LoadWord(block + 12);
    b += m_aKey[0];
    d += m_aKey[1];
    for (int i = 1; i <= kRounds; ++i) {
        const DWORD t = Rotl(b * (2 * b + 1), 5);
        const DWORD u = Rotl(d * (2 * d + 1), 5);
        a = Rotl(a ^ t, u) + m_aKey[2 * i];
        c = Rotl(c ^ u, t) + m_aKey[2 * i + 1];
        const DWORD x = a;
        a = b;
        b = c;
        c = d;
        d = x;
    }
    a += m_aKey[2 * kRounds + 2];
    c += m_aKey[2 * kRounds + 3];
    StoreWord(block, a);
    StoreWord(block + 4, b);
    StoreWord(block + 8, c);
    StoreWord(block + 12, d);
}

void CODIniCipher::DecryptBlock(BYTE* block) const
{
    DWORD a = LoadWord(block), b = LoadWord(block + 4), c = LoadWord(block + 8), d = LoadWord(block + 12);
    c -= m_aKey[2 * kRounds + 3];
    a -= m_aKey[2 * kRounds + 2];
    for (int i = kRounds; i >= 1; --i) {
        const DWORD x = d;
        d = c;
        c = b;
        b = a;
        a = x;
        const DWORD u = Rotl(d * (2 * d + 1), 5);
        const DWORD t = Rotl(b * (2 * b + 1), 5);
        c = Rotr(c - m_aKey[2 * i + 1], t) ^ u;
        a = Rotr(a - m_aKey[2 * i], u) ^ t;
    }
    d -= m_aKey[1];
    b -= m_aKey[0];
    StoreWord(block, a);
    StoreWord(block + 4, b);
    StoreWord(block + 8, c);
    StoreWord(block + 12, d);
}

int CODIniCipher::Encrypt(BYTE* buffer, int length)
{
    if (!buffer || length < 0)
        return 0;
    if (!m_bKeySet && !SetKey(ODGetCipherFallbackKey().c_str(), kFallbackKeyBits))
        return 0;
    const int whole = length / 16 * 16;
    for (int at = 0; at < whole; at += 16)
        EncryptBlock(buffer + at);
    const BYTE tail = ODGetCipherTailByte();
    for (int at = whole; at < length; ++at)
        buffer[at] ^= tail;
    return length;
}

int CODIniCipher::Decrypt(BYTE* buffer, int length)
{
    if (!buffer || length < 0)
        return 0;
    if (!m_bKeySet && !SetKey(ODGetCipherFallbackKey().c_str(), kFallbackKeyBits))
        return 0;
    const int whole = length / 16 * 16;
    for (int at = 0; at < whole; at += 16)
        DecryptBlock(buffer + at);
    const BYTE tail = ODGetCipherTailByte();
    for (int at = whole; at < length; ++at)
        buffer[at] ^= tail;
    return length;
}

CODIniStore::CODIniStore()
    : m_bRewrite(0)
    , m_szPath {}
    , m_bEncrypted(0)
    , m_bHasIdentity(false)
    , m_bLoaded(0)
    , m_nCurrent(-1)
    , m_nNameless(-1)
{
}

CODIniStore::~CODIniStore() { Clear(); }

int CODIniStore::LoadFile(const char* path, int bEncrypted, const char* identity, int bCreate)
{
    if (!path || std::strlen(path) >= MAX_PATH) {
        theLog.Printf("【CODIniStore::LoadFile】the path is missing or too long");
        return 0;
    }
    HANDLE file = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, bCreate ? OPEN_ALWAYS : OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    // the length travels as an int, with 4 spare bytes behind the copy
    if (size == INVALID_FILE_SIZE || high != 0 || size > static_cast<DWORD>(INT_MAX - 4)) {
        theLog.Printf("【CODIniStore::LoadFile】%s is too long or has no size", path);
        CloseHandle(file);
        return 0;
    }
    std::vector<BYTE> bytes;
    if (size != 0) {
        try {
            bytes.resize(size + 4);
        } catch (const std::bad_alloc&) {
            theLog.Printf("【CODIniStore::LoadFile】no memory for %lu bytes", static_cast<unsigned long>(size));
            CloseHandle(file);
            return 0;
        }
        DWORD got = 0;
        if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER
            || !ReadFile(file, bytes.data(), size, &got, nullptr) || got != size) {
            theLog.Printf("【CODIniStore::LoadFile】%s could not be read", path);
            CloseHandle(file);
            return 0;
        }
    }
    CloseHandle(file);
    const int result = LoadBuffer(size ? bytes.data() : nullptr, static_cast<int>(size), bEncrypted, identity);
    if (result) {
        CSingleLock lock(&m_lock, TRUE);
        lstrcpyn(m_szPath, path, MAX_PATH);
    }
    return result;
}

int CODIniStore::LoadBuffer(const void* buffer, int length, int bEncrypted, const char* identity)
{
    CSingleLock lock(&m_lock, TRUE);
    m_bLoaded = 0;
    Clear();
    m_bRewrite = 0;
    if (!buffer || length < 0)
        length = 0;
    std::vector<BYTE> copy;
    try {
        copy.assign(static_cast<size_t>(length) + 4, 0);
    } catch (const std::bad_alloc&) {
        theLog.Printf("【CODIniStore::LoadBuffer】no memory for %d bytes", length);
        return 0;
    }
    if (length > 0)
        std::memcpy(copy.data(), buffer, static_cast<size_t>(length));
    int offset = 0;
    const bool stored = length >= 4 && LoadWord(copy.data()) == kODIniSignature;
    if (stored) {
        offset = 4;
        length -= 4;
    }
    m_bRewrite = stored != (bEncrypted != 0);

    std::string key = identity ? std::string(identity) : ODGetDefaultIdentity();
    if (!IdentityFits(key.size())) {
        theLog.Printf(
            "【CODIniStore::LoadBuffer】an identity text of %d characters is refused", static_cast<int>(key.size()));
        m_bRewrite = 0;
        return 0;
    }
    m_strIdentity = key;
    m_bHasIdentity = true;
    BYTE* text = copy.data() + offset;
    if (stored) {
        CODIniCipher cipher;
        cipher.SetKey(key.data(), static_cast<int>(key.size()) * 8);
        cipher.Decrypt(text, length);
    }
    m_bEncrypted = bEncrypted != 0;
    if (std::memchr(text, 0, static_cast<size_t>(length)))
        return 0;

    m_bLoaded = 1;
    m_nCurrent = -1;
    char* p = reinterpret_cast<char*>(text);
    int left = length;
    for (;;) {
        const int n = SplitLine(p, left);
        if (n < 0)
            break;
        if (n >= kODIniMaxLine) {
            m_bLoaded = 0;
            return 0;
        }
        char* name = nullptr;
        char* value = nullptr;
        const LineKind kind = ParseLine(p, &name, &value);
        AddLine(kind, name, value);
        p += n + 1;
        left -= n + 1;
    }
    return 1;
}

int CODIniStore::SplitLine(char* text, int left)
{
    if (left < 1)
        return -1;
    int n = 1;
    while (n < left && text[n] != '\r' && text[n] != '\n')
        ++n;
    text[n] = '\0';
    return n;
}

CODIniStore::LineKind CODIniStore::ParseLine(char* line, char** name, char** value)
{
    while (*line == ' ' || *line == '\r' || *line == '\n')
        ++line;
    if (!*line || *line == ';')
        return kNothing;
    if (*line == '[') {
        char* begin = line + 1;
        char* close = FindClosingBracket(begin);
        if (!close || close == begin)
            return kNothing;
        *name = StripSpaces(begin, close);
        return **name ? kHeader : kNothing;
    }
    char* eq = std::strchr(line, '=');
    if (!eq || eq == line)
        return kNothing;
    char* v = eq + 1;
    char* end = std::strchr(v, ';');
    if (!end)
        end = v + std::strlen(v);
    *name = StripSpaces(line, eq);
    *value = StripSpaces(v, end);
    return **name && **value ? kKeyLine : kNothing;
}

void CODIniStore::AddLine(LineKind kind, const char* name, const char* value)
{
    if (kind == kHeader) {
        m_nCurrent = FindSection(name);
        if (m_nCurrent < 0) {
            m_vSections.push_back(Section { true, name, {}, {} });
            m_nCurrent = static_cast<int>(m_vSections.size()) - 1;
            m_sectionIndex.emplace(Fold(name), m_nCurrent);
        }
        return;
    }
    if (kind != kKeyLine)
        return;
    if (m_nCurrent < 0) {
        m_nCurrent = FindSection(nullptr);
        if (m_nCurrent < 0) {
            m_vSections.push_back(Section { false, {}, {}, {} });
            m_nCurrent = static_cast<int>(m_vSections.size()) - 1;
            m_nNameless = m_nCurrent;
        }
    }
    Section& section = m_vSections[static_cast<size_t>(m_nCurrent)];
    const auto [it, added] = section.keyIndex.try_emplace(Fold(name), section.vKeys.size());
    if (added)
        section.vKeys.push_back(Key { name, value });
    else
        section.vKeys[it->second].strValue = value;
}

std::string CODIniStore::Fold(const char* name)
{
    std::string folded(name ? name : "");
    bool trail = false;
    for (char& c : folded) {
        if (!trail)
            c = host::AsciiLower(c);
        trail = !trail && host::IsGbkLead(static_cast<unsigned char>(c));
    }
    return folded;
}

int CODIniStore::FindSection(const char* name) const
{
    if (!name)
        return m_nNameless;
    const auto it = m_sectionIndex.find(Fold(name));
    return it == m_sectionIndex.end() ? -1 : it->second;
}

CODIniStore::Key* CODIniStore::FindKey(Section* section, const char* key)
{
    const auto it = section->keyIndex.find(Fold(key));
    return it == section->keyIndex.end() ? nullptr : &section->vKeys[it->second];
}

int CODIniStore::GetString(const char* section, const char* key, const char* def, char* buffer, int size)
{
    if (size <= 0 || !buffer || !key)
        return 0;
    CSingleLock lock(&m_lock, TRUE);
    const int index = FindSection(section);
    if (index >= 0)
        if (const Key* k = FindKey(&m_vSections[static_cast<size_t>(index)], key))
            return CopyOut(k->strValue, buffer, size);
    if (!def)
        return 0;
    return CopyOut(def, buffer, size);
}

int CODIniStore::Save(const char* path)
{
    CSingleLock lock(&m_lock, TRUE);
    if (!m_bRewrite || !m_bLoaded) {
        m_bRewrite = 0;
        return 1;
    }
    if (!path && !m_szPath[0])
        return 0;
    const char* target = path ? path : m_szPath;
    if (std::strlen(target) >= MAX_PATH) {
        theLog.Printf("【CODIniStore::Save】the path is too long");
        return 0;
    }
    std::string out;
    if (m_bEncrypted) {
        out.resize(4);
        StoreWord(reinterpret_cast<BYTE*>(out.data()), kODIniSignature);
    }
    for (const Section& s : m_vSections) {
        if (s.bNamed)
            out += "\r\n[" + s.strName + "]\r\n";
        for (const Key& k : s.vKeys)
            out += k.strKey + "=" + k.strValue + "\r\n";
    }
    if (m_bEncrypted) {
        if (!m_bHasIdentity || !IdentityFits(m_strIdentity.size()) || out.size() - 4 > static_cast<size_t>(INT_MAX)) {
            theLog.Printf("【CODIniStore::Save】no usable identity text to encipher %s", target);
            return 0;
        }
        CODIniCipher cipher;
        cipher.SetKey(m_strIdentity.data(), static_cast<int>(m_strIdentity.size()) * 8);
        cipher.Encrypt(reinterpret_cast<BYTE*>(out.data()) + 4, static_cast<int>(out.size() - 4));
    }
    if (!host::WriteFileAtomic(target, out.data(), out.size())) {
        theLog.Printf("【CODIniStore::Save】%s could not be written (error %lu)", target,
            static_cast<unsigned long>(GetLastError()));
        return 0;
    }
    m_bRewrite = 0;
    return 1;
}

void CODIniStore::Clear()
{
    Save(nullptr);
    CSingleLock lock(&m_lock, TRUE);
    m_vSections.clear();
    m_vSections.shrink_to_fit();
    m_sectionIndex.clear();
    m_nNameless = -1;
    m_strIdentity.clear();
    m_bHasIdentity = false;
    m_bLoaded = 0;
    m_szPath[0] = '\0';
    m_nCurrent = -1;
}
