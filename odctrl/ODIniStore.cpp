/*
 * Keeps the sections and keys of an INI text in memory, answers look-ups by name, and reads and
 * writes that text plain or enciphered with RC6. A load takes a private copy, deciphers it if it
 * carries the signature, cuts it in place into strings, and indexes them in two hash tables of
 * offsets into that copy. Look-ups probe these tables, while Save walks the section and key lists
 * to build the text anew when the file's form differs from the one asked for. The process-wide
 * cipher settings have their own mutex; m_lock guards a store's data.
 */
#include "odctrl/ODIniStore.h"

#include "host/base/codepage.h"
#include "host/base/error.h"
#include "host/base/strings.h"
#include "host/sys/file.h"
#include "platform/LogFile.h"

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace {

// The start value and the step of RC6's key schedule. They are part of the file format: with other
// values, files already enciphered could no longer be read.
constexpr DWORD kP32 = 0xB7E15163u;
constexpr DWORD kQ32 = 0x9E3779B9u;
constexpr int kRounds = 20;
// 44 words for 20 rounds: two added before the first round, two in each round and two after the
// last.
constexpr int kKeyWords = 2 * kRounds + 4;
// These limits keep bits / 32 within the 1 to 8 words SetKey takes: 4 characters give 32 / 32 = 1,
// 35 give 280 / 32 = 8, while 36 would give 9.
constexpr int kMinIdentity = 4;
constexpr int kMaxIdentity = 35;

// Guards the three settings below, which one thread may change while another loads or saves; the
// getters therefore return copies made under it.
std::mutex s_settingsLock;
std::string s_strIdentity = "TAVKSKIN";
BYTE s_byTail = 0xA5;
constexpr size_t kFallbackKeyLength = 40;
constexpr int kFallbackKeyBits = 160;
std::string s_strFallbackKey = "TAVK owner-draw skin, default cipher key";

inline DWORD Rotl(DWORD x, DWORD n)
{
    // The cipher passes whole words as counts, so only the low five bits are used. A count of 0
    // skips the formula, since shifting a 32-bit word by 32 - 0 is undefined.
    n &= 31;
    return n ? (x << n) | (x >> (32 - n)) : x;
}
inline DWORD Rotr(DWORD x, DWORD n)
{
    n &= 31;
    return n ? (x >> n) | (x << (32 - n)) : x;
}
// Little-endian on every machine, and byte by byte so that p needs no alignment: 01 02 00 00 gives
// 0x201.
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
    // The terminator goes behind the last character kept, so end must point at a writable byte:
    // the '=', ']', ';' or the line's own zero. A text of spaces alone becomes an empty string.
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
        // ']' is 0x5D, a legal second byte in GBK, hence the skip. The p[1] test keeps a lead byte
        // at the very end from carrying the loop past the terminator.
        if (static_cast<BYTE>(*p) >= 0x81 && static_cast<BYTE>(*p) <= 0xFE && p[1])
            ++p;
    }
    return nullptr;
}

// size must be at least 1, which GetString checks. The returned length leaves out the terminator:
// "hello" with size 4 gives "hel" and 3.
int CopyOut(const char* text, char* buffer, int size)
{
    const int n = static_cast<int>(strnlen(text, static_cast<size_t>(size - 1)));
    std::memcpy(buffer, text, static_cast<size_t>(n));
    buffer[n] = '\0';
    return n;
}

} // namespace

// The new text counts for later loads that name no identity; a loaded store keeps its own copy,
// which Save uses.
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

// The byte is XORed over the 0 to 15 bytes behind the last whole block, so a text must be
// deciphered under the value it was enciphered with.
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

// Expands the key into the round words. Only whole 32-bit words of it enter: 72 bits make 72 / 32
// = 2 words, so the ninth byte has no effect. A refused key leaves an earlier one in force.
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
    // 132 steps pass three times over the 44 round words, while j wraps at the key's own word
    // count, beyond which l is not filled. a and b carry each step's result into the next.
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
        // The products wrap at 32 bits. Rotating them by 5 brings their top five bits, which
        // depend on the most input bits, down to where Rotl reads its count in the two lines
        // below.
        const DWORD t = Rotl(b * (2 * b + 1), 5);
        const DWORD u = Rotl(d * (2 * d + 1), 5);
        a = Rotl(a ^ t, u) + m_aKey[2 * i];
        c = Rotl(c ^ u, t) + m_aKey[2 * i + 1];
        // The four words move round one place, so the pair just changed becomes b and d, the
        // source of t and u in the next round.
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
    // The rounds run backwards, and each first undoes the move of the words. Encryption left b and
    // d unchanged within a round, so t and u come out the same here and can be taken off again.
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
    // An object without a key takes the fallback key at its first use and keeps it; a later
    // ODSetCipherFallbackKey does not reach it.
    if (!m_bKeySet && !SetKey(ODGetCipherFallbackKey().c_str(), kFallbackKeyBits))
        return 0;
    // No padding is added, so the length stays the same. Of 37 bytes, 32 go through the cipher as
    // two blocks and the last 5 are XORed with the tail byte.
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
    // XOR undoes itself, so the tail is handled exactly as in Encrypt.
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
    , m_nNameless(-1)
{
}

// Clear saves first, so destroying a store with a rewrite pending can write its file.
CODIniStore::~CODIniStore() { Clear(); }

namespace {

// Every bit of the word spread over all of them.
inline uint32_t Spread(uint32_t h)
{
    // Each step can be undone, so different words never spread to the same one. The tables mask
    // off all but the low bits, which now depend on the high ones too.
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    return h ^ (h >> 16);
}

// What the nameless section's name hashes to.
constexpr uint32_t kNamelessHash = 0x6A09E667u;

// Open-addressing tables at most three quarters full.
size_t TableSize(size_t entries)
{
    // A power of two, so that size - 1 serves as the mask, and never full, so that a probe for an
    // absent name meets an empty slot and ends. 12 entries fit 16 slots (48 against 48), 13 need
    // 32.
    size_t size = 16;
    while (3 * size < 4 * entries)
        size <<= 1;
    return size;
}

// A block of the bytes and 4 zero bytes behind them, not cleared first: large files are read
// into it whole.
std::unique_ptr<BYTE[]> NewText(size_t length)
{
    // SplitLine may write its terminator one byte past the text, into these spare bytes.
    std::unique_ptr<BYTE[]> text(new (std::nothrow) BYTE[length + 4]);
    if (text)
        std::memset(text.get() + length, 0, 4);
    return text;
}

} // namespace

// The file is read completely before the store is touched, so a missing, oversized or unreadable
// file leaves the earlier content in place. With bCreate a missing file is created and loads as an
// empty store.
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
    std::unique_ptr<BYTE[]> bytes = NewText(size);
    if (!bytes) {
        theLog.Printf("【CODIniStore::LoadFile】no memory for %lu bytes", static_cast<unsigned long>(size));
        CloseHandle(file);
        return 0;
    }
    if (size != 0) {
        DWORD got = 0;
        if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER
            || !ReadFile(file, bytes.get(), size, &got, nullptr) || got != size) {
            theLog.Printf("【CODIniStore::LoadFile】%s could not be read", path);
            CloseHandle(file);
            return 0;
        }
    }
    CloseHandle(file);
    CSingleLock lock(&m_lock, TRUE);
    // With m_bLoaded at 0 the Save inside Clear writes nothing, so a rewrite pending for the
    // earlier content is dropped. Clear and Save lock again under this lock, so m_lock must allow
    // its owner to re-enter.
    m_bLoaded = 0;
    Clear();
    m_bRewrite = 0;
    const int result = LoadOwned(std::move(bytes), static_cast<int>(size), bEncrypted, identity);
    // Clear has emptied the path, and it is set again only on success, so a failed load leaves
    // Save no file of its own.
    if (result)
        lstrcpyn(m_szPath, path, MAX_PATH);
    return result;
}

// A null buffer or a negative length loads as an empty text. The bytes are copied because parsing
// writes terminators into them. No path is kept, so Save needs one passed in.
int CODIniStore::LoadBuffer(const void* buffer, int length, int bEncrypted, const char* identity)
{
    CSingleLock lock(&m_lock, TRUE);
    m_bLoaded = 0;
    Clear();
    m_bRewrite = 0;
    if (!buffer || length < 0)
        length = 0;
    std::unique_ptr<BYTE[]> copy = NewText(static_cast<size_t>(length));
    if (!copy) {
        theLog.Printf("【CODIniStore::LoadBuffer】no memory for %d bytes", length);
        return 0;
    }
    if (length > 0)
        std::memcpy(copy.get(), buffer, static_cast<size_t>(length));
    return LoadOwned(std::move(copy), length, bEncrypted, identity);
}

int CODIniStore::LoadOwned(std::unique_ptr<BYTE[]> bytes, int length, int bEncrypted, const char* identity)
{
    int offset = 0;
    const bool stored = length >= 4 && LoadWord(bytes.get()) == kODIniSignature;
    if (stored) {
        offset = 4;
        length -= 4;
    }
    // Set when the form found differs from the form asked for: a plain text loaded with bEncrypted
    // 1 sets it, an enciphered one does not.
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
    BYTE* text = bytes.get() + offset;
    if (stored) {
        CODIniCipher cipher;
        cipher.SetKey(key.data(), static_cast<int>(key.size()) * 8);
        cipher.Decrypt(text, length);
    }
    // The form Save will write, not the one found.
    m_bEncrypted = bEncrypted != 0;
    // A zero byte inside would end a name or value early, so such a text is refused while the
    // tables are still empty.
    if (std::memchr(text, 0, static_cast<size_t>(length)))
        return 0;

    try {
        // The text stays: its lines are cut in place into the names and values kept. First the key
        // lines and headers in order, each with its name's hash (a key's mixed with its section's), in
        // the block the keys then keep, made for lines of 16 bytes.
        m_text = std::move(bytes);
        char* const base = reinterpret_cast<char*>(m_text.get());
        char* p = base + offset;
        m_vKeys.reserve(static_cast<size_t>(length) / 16 + 16);
        size_t headers = 0;
        uint32_t sectionHash = kNamelessHash;
        int result = 1;
        for (int left = length;;) {
            const int n = SplitLine(p, left);
            if (n < 0)
                break;
            // The load returns 0, yet GetString still answers from the earlier lines. m_bLoaded
            // ends as 0 too, which keeps Save from writing the shortened content.
            if (n >= kODIniMaxLine) {
                result = 0; // the lines before it stay
                break;
            }
            char* name = nullptr;
            char* value = nullptr;
            const LineKind kind = ParseLine(p, &name, &value);
            if (kind == kHeader) {
                sectionHash = NameHash(name);
                // Until the second pass, a value of kNone marks a header, and next carries a hash
                // instead of a link.
                m_vKeys.push_back(Key { static_cast<uint32_t>(name - base), kNone, sectionHash, kNone });
                ++headers;
            } else if (kind == kKeyLine) {
                m_vKeys.push_back(Key { static_cast<uint32_t>(name - base), static_cast<uint32_t>(value - base),
                    KeyHash(sectionHash, NameHash(name)), kNone });
            }
            p += n + 1;
            left -= n + 1;
        }

        // Then the tables, sized once, and the keys moved down over the headers and the repeats.
        // Each line's slot is fetched a few lines ahead, so that the look-ups of a large file wait for
        // memory side by side rather than one after another.
        const size_t lines = m_vKeys.size();
        // One more than the headers, for the nameless section. Neither sections nor slots can
        // outgrow these sizes, so the tables need no rehash.
        m_vSections.reserve(headers + 1);
        m_vSectionSlots.assign(TableSize(headers + 1), Slot { 0, 0 });
        m_vKeySlots.assign(TableSize(lines - headers), Slot { 0, 0 });
        constexpr size_t kAhead = 16;
        int current = -1;
        size_t kept = 0;
        for (size_t i = 0; i < lines; ++i) {
            if (i + kAhead < lines) {
                const Key& later = m_vKeys[i + kAhead];
                const std::vector<Slot>& table = later.value == kNone ? m_vSectionSlots : m_vKeySlots;
                const uint32_t h = later.value == kNone ? Spread(later.next) : later.next;
                __builtin_prefetch(&table[h & (table.size() - 1)]);
            }
            // A copy, since AddKey may write to this very place. kept never exceeds i, so entries
            // not yet read stay untouched.
            const Key line = m_vKeys[i];
            if (line.value == kNone) {
                current = AddSection(line.name, line.next);
                continue;
            }
            // Keys ahead of the first header open the nameless section, which is therefore index 0
            // whenever it exists. Save relies on this: written later without a header, these keys
            // would join the section before them.
            if (current < 0)
                current = AddSection(kNone, kNamelessHash);
            kept += AddKey(kept, static_cast<uint32_t>(current), line.name, line.value, line.next);
        }
        m_vKeys.resize(kept);
        m_bLoaded = result;
        return result;
    } catch (const std::bad_alloc&) {
        theLog.Printf("【CODIniStore::LoadBuffer】no memory for the keys of %d bytes", length);
        Clear();
        return 0;
    }
}

// Returns the line's length, or -1 when nothing is left. The first byte is never taken as a line
// end, so after a CR LF pair the next line starts with the LF, which ParseLine skips.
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

// The out pointers count only with kHeader or kKeyLine. "a = 1 ; note" gives "a" and "1"; "a=b=c"
// gives "a" and "b=c".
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
    // A plain strchr is enough: '=' (0x3D) and ';' (0x3B) lie below 0x40, where the second bytes
    // of GBK begin.
    char* eq = std::strchr(line, '=');
    if (!eq || eq == line)
        return kNothing;
    char* v = eq + 1;
    char* end = std::strchr(v, ';');
    if (!end)
        end = v + std::strlen(v);
    *name = StripSpaces(line, eq);
    *value = StripSpaces(v, end);
    // A key with an empty value is dropped, so it does not replace a value given by an earlier
    // line.
    return **name && **value ? kKeyLine : kNothing;
}

const char* CODIniStore::Text(uint32_t offset) const { return reinterpret_cast<const char*>(m_text.get()) + offset; }

// FNV-1a with ASCII letters lowered. Second bytes stay as they are, since they may fall among the
// letters, and lowering one would make another character. SameName must fold in the same way, or
// equal names would miss each other in the tables.
uint32_t CODIniStore::NameHash(const char* name)
{
    uint32_t h = 2166136261u;
    bool trail = false;
    for (const char* p = name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(trail ? *p : host::AsciiLower(*p));
        h = (h ^ c) * 16777619u;
        trail = !trail && host::IsGbkLead(c);
    }
    return h;
}

uint32_t CODIniStore::KeyHash(uint32_t sectionHash, uint32_t nameHash)
{
    // The multiplication makes the order count: with a plain XOR, key b of section a and key a of
    // section b would hash alike.
    return Spread(sectionHash * 0x9E3779B1u ^ nameHash);
}

bool CODIniStore::SameName(const char* a, const char* b)
{
    for (bool trail = false;; ++a, ++b) {
        const unsigned char x = static_cast<unsigned char>(trail ? *a : host::AsciiLower(*a));
        const unsigned char y = static_cast<unsigned char>(trail ? *b : host::AsciiLower(*b));
        if (x != y)
            return false;
        if (!x)
            return true;
        trail = !trail && host::IsGbkLead(x);
    }
}

// A header repeated later finds the first entry, so its keys join that section.
int CODIniStore::AddSection(uint32_t name, uint32_t hash)
{
    const uint32_t h = Spread(hash);
    const size_t mask = m_vSectionSlots.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        Slot& slot = m_vSectionSlots[i];
        // Slots hold the index plus one, so that 0 can mark an empty slot.
        if (!slot.index) {
            m_vSections.push_back(Section { name, hash, kNone, kNone });
            slot = Slot { h, static_cast<uint32_t>(m_vSections.size()) };
            if (name == kNone)
                m_nNameless = static_cast<int>(m_vSections.size()) - 1;
            return static_cast<int>(m_vSections.size()) - 1;
        }
        const Section& there = m_vSections[slot.index - 1];
        // The nameless section has no text, so SameName runs only when both are named.
        if (slot.hash == h && (there.name == kNone) == (name == kNone)
            && (name == kNone || SameName(Text(there.name), Text(name))))
            return static_cast<int>(slot.index) - 1;
    }
}

// at is the number of keys kept so far. True means the place was used, which moves kept on by one.
bool CODIniStore::AddKey(size_t at, uint32_t section, uint32_t name, uint32_t value, uint32_t hash)
{
    const size_t mask = m_vKeySlots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = m_vKeySlots[i];
        if (!slot.index) {
            const uint32_t index = static_cast<uint32_t>(at);
            m_vKeys[at] = Key { name, value, kNone, section };
            // Appended to the section's list, so Save writes keys in the order they first
            // appeared.
            Section& s = m_vSections[section];
            (s.last == kNone ? s.first : m_vKeys[s.last].next) = index;
            s.last = index;
            slot = Slot { hash, index + 1 };
            return true;
        }
        Key& there = m_vKeys[slot.index - 1];
        if (slot.hash == hash && there.section == section && SameName(Text(there.name), Text(name))) {
            there.value = value; // a later line of a key keeps its place and gives its value
            return false;
        }
    }
}

// A null name asks for the nameless section; -1 means there is no such section.
int CODIniStore::FindSection(const char* name) const
{
    if (!name)
        return m_nNameless;
    if (m_vSectionSlots.empty())
        return -1;
    const uint32_t h = Spread(NameHash(name));
    const size_t mask = m_vSectionSlots.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_vSectionSlots[i];
        if (!slot.index)
            return -1;
        const Section& there = m_vSections[slot.index - 1];
        if (slot.hash == h && there.name != kNone && SameName(Text(there.name), name))
            return static_cast<int>(slot.index) - 1;
    }
}

// section must be a valid index from FindSection. The pointer leads into m_vKeys, so it is good
// only while m_lock is held.
const CODIniStore::Key* CODIniStore::FindKey(int section, const char* key) const
{
    if (m_vKeySlots.empty())
        return nullptr;
    const uint32_t h = KeyHash(m_vSections[static_cast<size_t>(section)].hash, NameHash(key));
    const size_t mask = m_vKeySlots.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_vKeySlots[i];
        if (!slot.index)
            return nullptr;
        const Key& there = m_vKeys[slot.index - 1];
        if (slot.hash == h && there.section == static_cast<uint32_t>(section) && SameName(Text(there.name), key))
            return &there;
    }
}

int CODIniStore::GetString(const char* section, const char* key, const char* def, char* buffer, int size)
{
    if (size <= 0 || !buffer || !key)
        return 0;
    CSingleLock lock(&m_lock, TRUE);
    const int index = FindSection(section);
    if (index >= 0)
        if (const Key* k = FindKey(index, key))
            return CopyOut(Text(k->value), buffer, size);
    // Without a default the buffer is left as it was.
    if (!def)
        return 0;
    return CopyOut(def, buffer, size);
}

int CODIniStore::Save(const char* path)
{
    CSingleLock lock(&m_lock, TRUE);
    // Having nothing to write counts as success.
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
        // The signature stays unenciphered, as LoadOwned looks for it before deciphering.
        out.resize(4);
        StoreWord(reinterpret_cast<BYTE*>(out.data()), kODIniSignature);
    }
    for (const Section& s : m_vSections) {
        if (s.name != kNone)
            out.append("\r\n[").append(Text(s.name)).append("]\r\n");
        // Comments and lines ParseLine dropped are not written, and a repeated key appears once,
        // with its last value.
        for (uint32_t k = s.first; k != kNone; k = m_vKeys[k].next)
            out.append(Text(m_vKeys[k].name)).append("=").append(Text(m_vKeys[k].value)).append("\r\n");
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
    // On failure m_bRewrite stays set, so a later Save tries again.
    if (!host::WriteFileAtomic(target, out.data(), out.size())) {
        theLog.Printf("【CODIniStore::Save】%s could not be written (error %lu)", target,
            static_cast<unsigned long>(GetLastError()));
        return 0;
    }
    m_bRewrite = 0;
    return 1;
}

// Saves while the path, identity and text are still there. The tables must go together with
// m_text, since their offsets mean nothing without it.
void CODIniStore::Clear()
{
    Save(nullptr);
    CSingleLock lock(&m_lock, TRUE);
    m_vSections = {};
    m_vKeys = {};
    m_vSectionSlots = {};
    m_vKeySlots = {};
    m_text.reset();
    m_nNameless = -1;
    m_strIdentity.clear();
    m_bHasIdentity = false;
    m_bLoaded = 0;
    m_szPath[0] = '\0';
}
