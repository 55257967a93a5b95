// The skin INI in memory: sections of keys with values, loaded from a file or a buffer, plain or
// enciphered, and written back in the form the caller asked for when it is cleared.
#pragma once

#include "host/base/types.h"
#include "host/sys/sync.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The identity text that keys an enciphered INI when the caller names none, and the byte that
// enciphers the bytes behind the last whole block. Files enciphered elsewhere read only with the
// same values. An identity must hold 4 to 35 characters (1 to 8 key words); others are refused.
BOOL ODSetDefaultIdentity(const char* text);
std::string ODGetDefaultIdentity();
void ODSetCipherTailByte(BYTE value);
BYTE ODGetCipherTailByte();
// 40 printable characters, of which the first 20 bytes key a cipher that was given no key.
BOOL ODSetCipherFallbackKey(const char* text);
std::string ODGetCipherFallbackKey();

// RC6-32/20/b over whole 16-byte blocks in ECB order; the tail is combined with one byte.
class CODIniCipher {
public:
    CODIniCipher();
    virtual ~CODIniCipher();

    // The key is the text's first bits / 32 whole words, little-endian; 1 to 8 words.
    BOOL SetKey(const void* key, int bits);
    void EncryptBlock(BYTE* block) const;
    void DecryptBlock(BYTE* block) const;
    // In place; the length, or 0 (the buffer untouched) for a negative length. A cipher used
    // before a key was set keys itself with the fallback key text's first 160 bits.
    int Encrypt(BYTE* buffer, int length);
    int Decrypt(BYTE* buffer, int length);

    DWORD m_aKey[44];
    int m_bKeySet;
};

// The 32-bit little-endian word in front of an enciphered text.
constexpr DWORD kODIniSignature = 0xED02BE01u;
// A line this long or longer fails the load.
constexpr int kODIniMaxLine = 8191;

class CODIniStore {
public:
    CODIniStore();
    virtual ~CODIniStore();
    CODIniStore(const CODIniStore&) = delete;
    CODIniStore& operator=(const CODIniStore&) = delete;

    // identity null: the default identity text. With bCreate a missing file is made empty.
    int LoadFile(const char* path, int bEncrypted, const char* identity, int bCreate);
    // A buffer load is never written back.
    int LoadBuffer(const void* buffer, int length, int bEncrypted, const char* identity);
    // A null section names the keys met before the first header. Returns the length placed in
    // the buffer; without a default a missing key returns 0 and leaves the buffer alone.
    int GetString(const char* section, const char* key, const char* def, char* buffer, int size);
    // Writes the file back first when its stored form differs from the wanted one.
    void Clear();
    // path null: the file the store was loaded from. 1 when written or nothing was due; a failure
    // keeps the original file and leaves the rewrite pending.
    int Save(const char* path);

    BOOL IsRewritePending() const { return m_bRewrite; }

protected:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // Names and values are offsets of NUL-terminated texts in m_text.
    // While a load reads the lines, headers too (value kNone), next holding the name's hash.
    struct Key {
        uint32_t name;
        uint32_t value;
        uint32_t next; // the section's next key, in the order first met
        uint32_t section;
    };
    struct Section {
        uint32_t name; // kNone: the keys met before the first header
        uint32_t hash; // of its name
        uint32_t first, last; // its keys, or kNone
    };
    // Open addressing: the name's hash, and the index of the key or section plus 1 (0: free).
    struct Slot {
        uint32_t hash;
        uint32_t index;
    };
    enum LineKind { kNothing, kHeader, kKeyLine };

    // The line at text (left bytes remain): its length up to the next CR or LF, which becomes
    // NUL (or the byte behind the text does). The first byte always belongs to the line, so the
    // LF of a CR LF pair starts the next one. -1 when nothing is left.
    static int SplitLine(char* text, int left);
    static LineKind ParseLine(char* line, char** name, char** value);
    // Loads the bytes (length of them, 4 zero bytes behind) into the emptied store, which keeps them.
    int LoadOwned(std::unique_ptr<BYTE[]> bytes, int length, int bEncrypted, const char* identity);
    // During a load: the section of the name (kNone: the nameless one), made when new; a key
    // line, kept as key at (true) unless it repeats a key, whose value it then gives in its place.
    int AddSection(uint32_t name, uint32_t hash);
    bool AddKey(size_t at, uint32_t section, uint32_t name, uint32_t value, uint32_t hash);
    // name null: the nameless section. The index, or -1.
    int FindSection(const char* name) const;
    const Key* FindKey(int section, const char* key) const;
    const char* Text(uint32_t offset) const;
    // Hashes of names as the lookups compare them: ASCII letters without case, GBK trail bytes
    // kept; a key's hash mixes in its section's.
    static uint32_t NameHash(const char* name);
    static uint32_t KeyHash(uint32_t sectionHash, uint32_t nameHash);
    static bool SameName(const char* a, const char* b);

    int m_bRewrite;
    CCriticalSection m_lock;
    std::unique_ptr<BYTE[]> m_text;
    std::vector<Section> m_vSections;
    std::vector<Key> m_vKeys;
    std::vector<Slot> m_vSectionSlots;
    std::vector<Slot> m_vKeySlots;
    char m_szPath[MAX_PATH];
    int m_bEncrypted;
    std::string m_strIdentity;
    bool m_bHasIdentity;
    int m_bLoaded;
    int m_nNameless;
};
