/*
 * Checks an INI store and the block cipher that can cover its files. Text is parsed into sections
 * and keys, and look-ups ignore case and can fall back to a default. A file found in the other
 * form than the one asked for, plain or enciphered, is marked for rewriting, and Save, Clear or
 * the destructor then writes it back. The helpers use the cipher class directly, so tests can make
 * and open files without the store. The default identity and the cipher's fallback key are shared
 * by the whole process.
 */
#include "odctrl/ODIniStore.h"

#include "host/sys/file.h"
#include "BackgroundLoop.h"
#include "host/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using testing_host::TempFolder;

namespace {

std::vector<BYTE> Hex(const char* text)
{
    std::vector<BYTE> out;
    for (const char* p = text; p[0] && p[1]; p += 2)
        out.push_back(static_cast<BYTE>(std::stoi(std::string(p, 2), nullptr, 16)));
    return out;
}

// The text with the signature in front, enciphered under the identity.
std::string Encipher(const std::string& text, const std::string& identity)
{
    std::string out(4, '\0');
    out[0] = '\x01';
    out[1] = '\xBE';
    out[2] = '\x02';
    out[3] = '\xED';
    std::string body = text;
    CODIniCipher cipher;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
    // function that returns a string. The length goes in as bits: 8 characters are 64.
    EXPECT_TRUE(cipher.SetKey(identity.data(), static_cast<int>(identity.size()) * 8));
    cipher.Encrypt(reinterpret_cast<BYTE*>(body.data()), static_cast<int>(body.size()));
    return out + body;
}

std::string Decipher(const std::string& file, const std::string& identity)
{
    std::string body = file.substr(4);
    CODIniCipher cipher;
    EXPECT_TRUE(cipher.SetKey(identity.data(), static_cast<int>(identity.size()) * 8));
    cipher.Decrypt(reinterpret_cast<BYTE*>(body.data()), static_cast<int>(body.size()));
    return body;
}

// Passes the length explicitly, so a NUL within the text reaches the store. A null identity stands
// for the default one, and with encrypted 0 enciphered text is still read, known by its signature.
int Load(CODIniStore& store, const std::string& text, int encrypted = 0, const char* identity = nullptr)
{
    return store.LoadBuffer(text.data(), static_cast<int>(text.size()), encrypted, identity);
}

// The value, or "<missing>".
std::string Get(CODIniStore& store, const char* section, const char* key)
{
    char buf[9000];
    // With a null default, GetString leaves the buffer alone when the key is absent, so this text
    // survives. 9000 bytes exceed the longest line the store takes, 8190, so no value is cut.
    std::strcpy(buf, "<missing>");
    store.GetString(section, key, nullptr, buf, sizeof buf);
    return buf;
}

} // namespace

TEST(CODIniCipher, AgreesWithThePublishedVectors)
{
    struct Vector {
        const char* key;
        const char* plain;
        const char* cipher;
    } vectors[] = {
        { "00000000000000000000000000000000", "00000000000000000000000000000000", "8fc3a53656b1f778c129df4e9848a41e" },
        { "0123456789abcdef0112233445566778", "02132435465768798a9bacbdcedfe0f1", "524e192f4715c6231f51f6367ea43f18" },
        { "000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
            "6cd61bcb190b30384e8a3f168690ae82" },
        { "0123456789abcdef0112233445566778899aabbccddeeff0", "02132435465768798a9bacbdcedfe0f1",
            "688329d019e505041e52e92af95291d4" },
        { "0000000000000000000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
            "8f5fbd0510d15fa893fa3fda6e857ec2" },
        { "0123456789abcdef0112233445566778899aabbccddeeff01032547698badcfe", "02132435465768798a9bacbdcedfe0f1",
            "c8241816f0d7e48920ad16a1674e5d48" },
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.key);
        const std::vector<BYTE> key = Hex(v.key);
        CODIniCipher cipher;
        ASSERT_TRUE(cipher.SetKey(key.data(), static_cast<int>(key.size()) * 8));
        std::vector<BYTE> block = Hex(v.plain);
        cipher.EncryptBlock(block.data());
        EXPECT_EQ(block, Hex(v.cipher));
        cipher.DecryptBlock(block.data());
        EXPECT_EQ(block, Hex(v.plain));
    }
}

TEST(CODIniCipher, WholeBlocksThenTheTailByte)
{
    const BYTE tail = ODGetCipherTailByte();
    CODIniCipher cipher;
    std::vector<BYTE> buf(37);
    for (size_t i = 0; i < buf.size(); ++i)
        buf[i] = static_cast<BYTE>(i * 7 + 1);
    const std::vector<BYTE> plain = buf;

    // unkeyed: the fallback key text's first 160 bits key the cipher
    const std::string fallback = ODGetCipherFallbackKey();
    ASSERT_EQ(40u, fallback.size());
    CODIniCipher unkeyed, byHand;
    ASSERT_TRUE(byHand.SetKey(fallback.data(), 160));
    std::vector<BYTE> viaFallback = plain, viaHand = plain;
    EXPECT_EQ(unkeyed.Encrypt(viaFallback.data(), 37), 37);
    EXPECT_EQ(byHand.Encrypt(viaHand.data(), 37), 37);
    EXPECT_EQ(viaHand, viaFallback);
    EXPECT_NE(plain, viaFallback);
    // A new object, so that Decrypt as the first call has to take up the fallback key as well.
    CODIniCipher unkeyedToo;
    EXPECT_EQ(unkeyedToo.Decrypt(viaFallback.data(), 37), 37);
    EXPECT_EQ(plain, viaFallback);
    // only 40 printable characters make a fallback key
    EXPECT_FALSE(ODSetCipherFallbackKey("short"));
    EXPECT_FALSE(ODSetCipherFallbackKey(std::string(39, 'k').append("\n").c_str()));
    EXPECT_TRUE(ODSetCipherFallbackKey(std::string(40, 'k').c_str()));
    EXPECT_EQ(std::string(40, 'k'), ODGetCipherFallbackKey());
    // The fallback key is shared, so the old one goes back for objects that are keyed from it
    // later.
    EXPECT_TRUE(ODSetCipherFallbackKey(fallback.c_str()));
    EXPECT_EQ(cipher.Encrypt(nullptr, 3), 0);
    EXPECT_EQ(cipher.Encrypt(buf.data(), -1), 0);
    EXPECT_EQ(buf, plain);

    const char key[] = "TAVKSKIN";
    ASSERT_TRUE(cipher.SetKey(key, 64));
    // 15 bytes: all tail
    std::vector<BYTE> short15(plain.begin(), plain.begin() + 15);
    EXPECT_EQ(cipher.Encrypt(short15.data(), 15), 15);
    for (size_t i = 0; i < 15; ++i)
        EXPECT_EQ(short15[i], plain[i] ^ tail) << i;

    // 37 bytes: two blocks, then 5 tail bytes
    EXPECT_EQ(cipher.Encrypt(buf.data(), 37), 37);
    // 37 = 2 * 16 + 5. Blocks do not depend on one another, so bytes 16 to 31 can be checked by
    // enciphering that block alone.
    for (int b = 0; b < 2; ++b) {
        std::vector<BYTE> block(plain.begin() + 16 * b, plain.begin() + 16 * b + 16);
        cipher.EncryptBlock(block.data());
        EXPECT_TRUE(std::equal(block.begin(), block.end(), buf.begin() + 16 * b)) << b;
    }
    for (size_t i = 32; i < 37; ++i)
        EXPECT_EQ(buf[i], plain[i] ^ tail) << i;
    EXPECT_EQ(cipher.Decrypt(buf.data(), 37), 37);
    EXPECT_EQ(buf, plain);

    // the key is 1 to 8 whole words
    EXPECT_FALSE(cipher.SetKey(key, 31));
    EXPECT_FALSE(cipher.SetKey("0123456789012345678901234567890123456", 36 * 8));
}

// A header without a closing bracket or a name is skipped, so keys after it go to the section
// before. A null section asks for the keys above the first header. A section that comes again goes
// on with the earlier one, and the last value of a repeated key wins.
TEST(CODIniStore, ParsesLinesAsTheStoreDoes)
{
    // The first = splits the line, so k=a=b gives a=b. Spaces around names and values go, but a
    // leading tab stays part of the key. Text from ; on is cut, and a key left without a value is
    // not stored at all.
    struct Case {
        const char* text;
        const char* section;
        const char* key;
        const char* value; // "<missing>" when absent
    } cases[] = {
        { "[ ODEdit ] ; the edit\nA=1", "ODEdit", "A", "1" },
        { "[ODEdit]\nA=1\n[Other\nB=2", "ODEdit", "B", "2" },
        { "[ODEdit]\nA=1\n[   ]\nB=2", "ODEdit", "B", "2" },
        { "[ODEdit]\nA=1\n[]\nB=2", "ODEdit", "B", "2" },
        { "k=v\n[S]\nx=y", nullptr, "k", "v" },
        { "k=v\n[S]\nx=y", nullptr, "x", "<missing>" },
        { "[S]\nk=v", nullptr, "k", "<missing>" },
        { "[ODEdit]\nA=1\n[Other]\nB=2\n[odedit]\nC=3", "ODEdit", "C", "3" },
        { "[ODEdit]\nA=1\n[Other]\nB=2\n[odedit]\nC=3", "Other", "C", "<missing>" },
        { "[S]\nA=1\nB=2\na=3", "S", "A", "3" },
        { "[S]\n  key  =  some value  ; comment", "S", "key", "some value" },
        { "[S]\nk=a=b", "S", "k", "a=b" },
        { "[S]\n\tk=v", "S", "\tk", "v" },
        { "[S]\n\tk=v", "S", "k", "<missing>" },
        { "[S]\nk=\n=v\nk2= ;x", "S", "k", "<missing>" },
        { "[S]\nk= ;x", "S", "k", "<missing>" },
        { "[S]\r\nK=V\r\n\r\nL=W", "S", "L", "W" },
        { "[Sec]\nKey=Val", "sEC", "kEY", "Val" },
        { "[S]\n; k=v\nk=w", "S", "k", "w" },
        { "[S]\nk=\"quoted\"", "S", "k", "\"quoted\"" },
        // a trail byte 0x5D is not the closing bracket
        { "[\x81\x5D]\nk=v", "\x81\x5D", "k", "v" },
        // trail bytes keep their case: two names apart; lead bytes never fold
        { "[\x81\x41]\nk=v\n[\x81\x61]\nk=w", "\x81\x41", "k", "v" },
        { "[S]\n\x81\x41=1\n\x81\x61=2", "S", "\x81\x41", "1" },
        { "[S]\n\x81\x41Z=1", "S", "\x81\x41z", "1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CODIniStore store;
        ASSERT_EQ(Load(store, c.text), 1);
        EXPECT_EQ(Get(store, c.section, c.key), c.value);
    }
}

// The two refusals differ. A NUL turns the whole text down: k=v stands before it and is still
// missing. A line over 8190 bytes ends the parse there, and what came before it stays.
TEST(CODIniStore, RefusesNulAndOverlongLines)
{
    // In CR LF text the LF counts towards the next line: 8189 + 1 = 8190 passes, 8190 + 1 = 8191
    // does not.
    const std::string long8190(8190, 'x');
    const std::string long8191(8191, 'x');
    struct Case {
        std::string text;
        int result;
    } cases[] = {
        { std::string("[S]\nk=v\0w", 9), 0 },
        { long8190 + "\n[S]\nk=v", 1 },
        { long8191 + "\n[S]\nk=v", 0 },
        // LF-ended later lines count only themselves
        { "[S]\n" + long8190 + "\nk=v", 1 },
        // in CR LF text the LF left from the line before counts
        { "[S]\r\n" + std::string(8189, 'x') + "\r\nk=v", 1 },
        { "[S]\r\n" + long8190 + "\r\nk=v", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        CODIniStore store;
        EXPECT_EQ(Load(store, c.text), c.result);
        EXPECT_EQ(Get(store, "S", "k"), c.result ? "v" : "<missing>");
    }
    // lines before the long one stay readable
    CODIniStore store;
    EXPECT_EQ(Load(store, "[S]\r\nA=1\r\n" + long8190), 0);
    EXPECT_EQ(Get(store, "S", "A"), "1");
}

// The result counts characters without the NUL, so size 4 takes abc and returns 3. A result of 0
// has several meanings: a null default leaves the buffer as it was, an empty one clears it, and a
// null key, null buffer or size 0 writes nothing.
TEST(CODIniStore, GetStringCutsAndDefaults)
{
    CODIniStore store;
    ASSERT_EQ(Load(store, "[S]\nk=abcdef"), 1);
    char buf[8] = "zzzzzzz";
    EXPECT_EQ(store.GetString("S", "k", nullptr, buf, 4), 3);
    EXPECT_STREQ(buf, "abc");
    std::strcpy(buf, "keep");
    EXPECT_EQ(store.GetString("S", "none", nullptr, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "keep");
    EXPECT_EQ(store.GetString("T", "k", "default", buf, sizeof buf), 7);
    EXPECT_STREQ(buf, "default");
    EXPECT_EQ(store.GetString("S", "none", "", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    std::strcpy(buf, "keep");
    EXPECT_EQ(store.GetString("S", nullptr, "d", buf, sizeof buf), 0);
    EXPECT_EQ(store.GetString("S", "k", "d", buf, 0), 0);
    EXPECT_EQ(store.GetString("S", "k", "d", nullptr, 8), 0);
    EXPECT_STREQ(buf, "keep");
}

class CODIniStoreFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_tmp.Ok()); }
    TempFolder m_tmp;
};

TEST_F(CODIniStoreFile, EmptyMissingAndCreated)
{
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "empty.ini", ""));
    CODIniStore store;
    EXPECT_EQ(store.LoadFile("empty.ini", 0, nullptr, 0), 1);
    EXPECT_EQ(store.LoadFile("missing.ini", 0, nullptr, 0), 0);
    EXPECT_FALSE(TempFolder::Exists(m_tmp / "missing.ini"));
    EXPECT_EQ(store.LoadFile("made.ini", 0, nullptr, 1), 1);
    EXPECT_EQ(TempFolder::ReadText(m_tmp / "made.ini"), "");
    // MAX_PATH counts the terminating NUL, so a name of MAX_PATH characters is one too long, and
    // the create flag does not help.
    EXPECT_EQ(store.LoadFile(std::string(MAX_PATH, 'a').c_str(), 0, nullptr, 1), 0);
}

// Loading an enciphered file with encrypted 0 asks for plain text, so the rewrite is pending until
// Clear. The save is built from the parsed keys: the comment, the old blank lines and the spaces
// are gone, lines end in CR LF and a blank line stands before each header.
TEST_F(CODIniStoreFile, EncipheredFileIsRewrittenPlainAtClear)
{
    const std::string id = ODGetDefaultIdentity();
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "skin.ini", Encipher("; skin\n  [S]  \nk = v\n\n", id)));
    CODIniStore store;
    ASSERT_EQ(store.LoadFile("SKIN.INI", 0, nullptr, 0), 1);
    EXPECT_EQ(Get(store, "S", "k"), "v");
    EXPECT_TRUE(store.IsRewritePending());
    store.Clear();
    EXPECT_EQ(TempFolder::ReadText(m_tmp / "skin.ini"), "\r\n[S]\r\nk=v\r\n");
    EXPECT_EQ(Get(store, "S", "k"), "<missing>");
    // plain now, asked plain: nothing more is written
    ASSERT_EQ(store.LoadFile("skin.ini", 0, nullptr, 0), 1);
    EXPECT_FALSE(store.IsRewritePending());
}

TEST_F(CODIniStoreFile, PlainFileAskedEncipheredGetsTheSignature)
{
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "skin.ini", "top=1\n[S]\nk=v\n[T]\nA=B\n"));
    {
        CODIniStore store;
        ASSERT_EQ(store.LoadFile("skin.ini", 1, "ABCDEFGH", 0), 1);
    } // the destructor clears, with the rewrite
    const std::string file = TempFolder::ReadText(m_tmp / "skin.ini");
    ASSERT_GE(file.size(), 4u);
    EXPECT_EQ(file.substr(0, 4), std::string("\x01\xBE\x02\xED", 4));
    // keys before any header are saved without one
    EXPECT_EQ(Decipher(file, "ABCDEFGH"), "top=1\r\n\r\n[S]\r\nk=v\r\n\r\n[T]\r\nA=B\r\n");
    // an identity of 10 characters keys with its first 8
    CODIniStore store;
    // 10 characters are 80 bits, two and a half words; an identity is cut to whole words, though
    // SetKey itself refuses a part word.
    ASSERT_EQ(store.LoadFile("skin.ini", 1, "ABCDEFGHXY", 0), 1);
    EXPECT_EQ(Get(store, "T", "A"), "B");
    EXPECT_FALSE(store.IsRewritePending());
}

// A save puts each key where it first came, with the name it first had and its last value, and
// a section's keys together however often its header came.
TEST_F(CODIniStoreFile, ASaveKeepsEachKeyWhereItFirstCameWithItsLastValue)
{
    // [s] adds to [S], so A=3 only changes the value of a, which keeps its place before b and its
    // lower-case name.
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "skin.ini", "[S]\r\na=1\r\n[T]\r\nx=1\r\n[s]\r\nb=2\r\nA=3\r\nz=9\r\n"));
    {
        CODIniStore store;
        ASSERT_EQ(store.LoadFile("skin.ini", 1, "ABCDEFGH", 0), 1);
        EXPECT_EQ(Get(store, "s", "a"), "3");
    }
    EXPECT_EQ(Decipher(TempFolder::ReadText(m_tmp / "skin.ini"), "ABCDEFGH"),
        "\r\n[S]\r\na=3\r\nb=2\r\nz=9\r\n\r\n[T]\r\nx=1\r\n");
}

TEST_F(CODIniStoreFile, BufferLoadIsNeverWrittenBack)
{
    const std::string text = Encipher("[S]\nk=v\n", ODGetDefaultIdentity());
    CODIniStore store;
    ASSERT_EQ(Load(store, text), 1);
    EXPECT_EQ(Get(store, "S", "k"), "v");
    // A buffer has no path for a null Save to go to, and nothing is written even though the text
    // came enciphered and was asked plain.
    EXPECT_EQ(store.Save(nullptr), 0);
    store.Clear();
    EXPECT_EQ(Get(store, "S", "k"), "<missing>");
    // shorter than a signature: plain text
    EXPECT_EQ(Load(store, "k="), 1);
    EXPECT_FALSE(store.IsRewritePending());
}

// 3 characters are under one word and 36 make nine, so both fail, even for plain text that needs
// no cipher. 35 are cut to 32, eight words, and pass.
TEST_F(CODIniStoreFile, IdentityOutsideOneToEightWordsFails)
{
    CODIniStore store;
    EXPECT_EQ(Load(store, "[S]\nk=v", 0, "ABC"), 0);
    EXPECT_EQ(Load(store, "[S]\nk=v", 0, std::string(36, 'A').c_str()), 0);
    EXPECT_EQ(Load(store, "[S]\nk=v", 0, std::string(35, 'A').c_str()), 1);
    EXPECT_FALSE(ODSetDefaultIdentity("ABC"));
    EXPECT_EQ(ODGetDefaultIdentity().size(), 8u);
    // a wrong identity deciphers to nonsense or fails; it never reads the text
    const std::string text = Encipher("[Section]\nkey=value\n", "ABCDEFGH");
    // Either outcome is accepted, since the garbled text may or may not hold a NUL or an overlong
    // line; a load that succeeds must still not find the key.
    if (Load(store, text, 0, "ZYXWVUTS")) {
        EXPECT_EQ(Get(store, "Section", "key"), "<missing>");
    }
}

// After a failed save the file on disk keeps its bytes and the rewrite stays pending, so a later
// Save can still do it.
TEST_F(CODIniStoreFile, FailedSaveKeepsTheOriginal)
{
    const std::string original = Encipher("[S]\nk=v\n", ODGetDefaultIdentity());
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "ro.ini", original));
    CODIniStore store;
    ASSERT_EQ(store.LoadFile("ro.ini", 0, nullptr, 0), 1);
    ASSERT_TRUE(SetFileAttributes("ro.ini", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(store.Save(nullptr), 0);
    EXPECT_TRUE(store.IsRewritePending());
    store.Clear();
    EXPECT_EQ(TempFolder::ReadText(m_tmp / "ro.ini"), original);

    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "rw.ini", original));
    ASSERT_EQ(store.LoadFile("rw.ini", 0, nullptr, 0), 1);
    // Failed saves under other names must not replace the stored path, which the null Save below
    // still uses. A missing folder is not made.
    EXPECT_EQ(store.Save("nofolder\\rw.ini"), 0);
    EXPECT_FALSE(TempFolder::Exists(m_tmp / "nofolder"));
    EXPECT_TRUE(store.IsRewritePending());
    EXPECT_EQ(store.Save(std::string(MAX_PATH, 'b').c_str()), 0);
    EXPECT_EQ(TempFolder::ReadText(m_tmp / "rw.ini"), original);
    // the stored path still works
    EXPECT_EQ(store.Save(nullptr), 1);
    EXPECT_EQ(TempFolder::ReadText(m_tmp / "rw.ini"), "\r\n[S]\r\nk=v\r\n");
}

// Three loops look up k while this thread reloads the store 300 times, changing the value and the
// order of sections. A reader may meet the store between two texts, so the default - is accepted
// beside v and w; each is one character long, hence n == 1.
TEST(CODIniStoreConcurrency, LookupsDuringReloads)
{
    CODIniStore store;
    ASSERT_EQ(Load(store, "[S]\nk=v"), 1);
    std::atomic<int> wrong { 0 };
    std::vector<std::unique_ptr<CBackgroundLoop>> readers;
    for (int t = 0; t < 3; ++t)
        readers.push_back(std::make_unique<CBackgroundLoop>([&] {
            char buf[16];
            const int n = store.GetString("S", "k", "-", buf, sizeof buf);
            if (n != 1 || (std::strcmp(buf, "v") != 0 && std::strcmp(buf, "w") != 0 && std::strcmp(buf, "-") != 0))
                wrong.fetch_add(1);
        }));
    for (int i = 0; i < 300; ++i)
        Load(store, i % 2 ? "[S]\nk=v\n[T]\nx=y" : "[T]\nx=y\n[S]\nk=w");
    // The loops use store and wrong by reference, so they are ended before the count is read.
    readers.clear();
    EXPECT_EQ(wrong.load(), 0);
}

// Many sections and keys, names in changing case, repeated keys and reopened sections: every
// look-up answers as a map of the names without case does, missing names included.
TEST(CODIniStore, ManyKeysAndSectionsAnswerAsAMapOfTheNamesDoes)
{
    // A fixed seed gives the same text on each run. It must not be 0, because the shifts and xors
    // would then give 0 for ever.
    uint32_t r = 2463534242u;
    auto next = [&r](uint32_t n) {
        r ^= r << 13;
        r ^= r >> 17;
        r ^= r << 5;
        return r % n;
    };
    auto mixCase = [&next](std::string s) {
        for (char& c : s)
            if (next(2))
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    std::map<std::pair<std::string, std::string>, std::string> model;
    std::string text;
    for (int line = 0; line < 6000; ++line) {
        const std::string section = "sec" + std::to_string(next(300));
        text += "[" + mixCase(section) + "]\r\n";
        for (uint32_t k = next(6); k > 0; --k) {
            const std::string key = "key" + std::to_string(next(40));
            // Line and k make each value unique, so an answer from the wrong key cannot match by
            // chance.
            const std::string value = std::to_string(line) + "-" + std::to_string(k);
            text += mixCase(key) + " = " + value + "\r\n";
            model[{ section, key }] = value;
        }
    }
    CODIniStore store;
    ASSERT_EQ(Load(store, text), 1);
    int checked = 0;
    // Two names past each range, sec300, sec301, key40 and key41, never occur in the text and must
    // come back missing.
    for (int s = 0; s < 302; ++s)
        for (int k = 0; k < 42; ++k) {
            const std::string section = "sec" + std::to_string(s), key = "key" + std::to_string(k);
            const auto it = model.find({ section, key });
            ASSERT_EQ(Get(store, mixCase(section).c_str(), mixCase(key).c_str()),
                it == model.end() ? "<missing>" : it->second)
                << section << " " << key;
            checked += it != model.end();
        }
    // Of 300 * 40 = 12000 possible pairs, over 5000 must be present, so the test cannot pass on
    // missing answers alone.
    EXPECT_GT(checked, 5000);
}
