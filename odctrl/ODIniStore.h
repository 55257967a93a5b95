// The skin INI in memory: sections of keys with values, loaded from a file or a buffer, plain or
// enciphered, and written back in the form the caller asked for when it is cleared.
#pragma once

#include "host/base/types.h"
#include "host/sys/sync.h"

#include <string>
#include <unordered_map>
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
    struct Key {
        std::string strKey;
        std::string strValue;
    };
    struct Section {
        bool bNamed;
        std::string strName;
        std::vector<Key> vKeys;
        // Folded key name to its index in vKeys, so that a load stays linear in the keys.
        std::unordered_map<std::string, size_t> keyIndex;
    };
    enum LineKind { kNothing, kHeader, kKeyLine };

    // The line at text (left bytes remain): its length up to the next CR or LF, which becomes
    // NUL (or the byte behind the text does). The first byte always belongs to the line, so the
    // LF of a CR LF pair starts the next one. -1 when nothing is left.
    static int SplitLine(char* text, int left);
    static LineKind ParseLine(char* line, char** name, char** value);
    void AddLine(LineKind kind, const char* name, const char* value);
    // name null: the nameless section. The index, or -1.
    int FindSection(const char* name) const;
    static Key* FindKey(Section* section, const char* key);
    // The name as the lookups compare it: ASCII letters lower-cased, GBK trail bytes kept.
    static std::string Fold(const char* name);

    int m_bRewrite;
    CCriticalSection m_lock;
    std::vector<Section> m_vSections;
    // Folded section name to its index; the nameless section's index apart (-1: none).
    std::unordered_map<std::string, int> m_sectionIndex;
    char m_szPath[MAX_PATH];
    int m_bEncrypted;
    std::string m_strIdentity;
    bool m_bHasIdentity;
    int m_bLoaded;
    int m_nCurrent; // the section key lines go to during a load, -1 before the first
    int m_nNameless;
};
