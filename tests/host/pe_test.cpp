/*
 * Checks host::PeImage and host::ParseMenuTemplate against real bytes and deliberately broken
 * ones. The fixture loads the library at TAVK_RES_DLL anew for each test, and its strings are
 * compared with what llvm-readobj prints for the same file, so the reader is judged by an
 * independent parser. Other tests damage copies of those bytes, some at offsets worked out from
 * the PE headers, and expect either a null image with a reason or an image whose resources stay
 * inside the file. The menu test needs no library: it builds a template word by word and cuts it
 * at each length.
 */
#include "host/base/codepage.h"
#include "host/sys/pe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A file that can't be opened gives an empty vector rather than an error; the size check in SetUp
// turns that into a failure.
std::vector<BYTE> ReadAll(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Stores v low byte first, as PE fields are. Nothing checks the range, so at + 3 must lie inside
// b.
void Put32(std::vector<BYTE>& b, size_t at, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<BYTE>(v >> (8 * i));
}
// The top byte is widened to DWORD before its shift, because 0x80 or more shifted by 24 doesn't
// fit in an int.
DWORD Get32(const std::vector<BYTE>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<DWORD>(b[at + 3]) << 24;
}

// The string tables as llvm-readobj dumps them: block number to the block's bytes.
std::map<WORD, std::vector<BYTE>> ReadobjStringBlocks(const std::string& dump)
{
    std::map<WORD, std::vector<BYTE>> blocks;
    std::istringstream in(dump);
    std::string line;
    // These three carry over from line to line: whether the current type is the string table,
    // which block the data belongs to, and whether the line is inside a data dump. Block stays -1
    // until a name line is met, and rows before that are dropped.
    bool inStrings = false;
    int block = -1;
    bool inData = false;
    while (std::getline(in, line)) {
        if (line.find("Type: ") != std::string::npos)
            inStrings = line.find("STRINGTABLE (ID 6)") != std::string::npos;
        if (!inStrings)
            continue;
        // The searched text is 10 characters long, so the number starts at at + 10, and stoi stops
        // at the bracket behind it.
        size_t at = line.find("Name: (ID ");
        if (at != std::string::npos)
            block = std::stoi(line.substr(at + 10));
        if (line.find("Data (") != std::string::npos) {
            inData = true;
            continue;
        }
        // A row of data can show a bracket in its text column, but it also has the colon after its
        // offset. Only a bracket on a line without a colon ends the block.
        if (inData && line.find(")") != std::string::npos && line.find(':') == std::string::npos) {
            inData = false;
            continue;
        }
        if (inData && block >= 0) {
            // "0000: 00000F00 517FDC7E ...  |text|"
            const size_t colon = line.find(':');
            // The first bar ends the hex part, so the text column is never read as digits. Each
            // pair of digits is one byte in file order: the group 00000F00 gives 00 00 0F 00.
            const size_t bar = line.find('|');
            std::istringstream hex(line.substr(colon + 1, bar - colon - 1));
            std::string group;
            while (hex >> group)
                for (size_t i = 0; i + 1 < group.size(); i += 2)
                    blocks[static_cast<WORD>(block)].push_back(
                        static_cast<BYTE>(std::stoi(group.substr(i, 2), nullptr, 16)));
        }
    }
    return blocks;
}

class PeReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_vBytes = ReadAll(TAVK_RES_DLL);
        ASSERT_GT(m_vBytes.size(), 512u);
    }
    std::vector<BYTE> m_vBytes;
};

TEST_F(PeReaderTest, ReadsTheLibraryStringsAsLlvmReadobjShowsThem)
{
    auto image = host::PeImage::Parse(m_vBytes);
    ASSERT_TRUE(image);

    FILE* p = popen((std::string(TAVK_LLVM_READOBJ) + " --coff-resources " + TAVK_RES_DLL).c_str(), "r");
    ASSERT_TRUE(p);
    std::string dump;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        dump.append(buf, n);
    // A non-zero exit status means the tool failed, and its output can't serve as the reference.
    ASSERT_EQ(pclose(p), 0);
    EXPECT_NE(dump.find("VERSIONINFO (ID 16)"), std::string::npos);

    auto blocks = ReadobjStringBlocks(dump);
    ASSERT_FALSE(blocks.empty());
    int checked = 0;
    for (auto& [block, bytes] : blocks) {
        size_t pos = 0;
        // A block holds 16 strings in a row, each a 16-bit length in characters followed by that
        // many UTF-16 units. An unused slot is just a zero length.
        for (UINT i = 0; i < 16; ++i) {
            ASSERT_LE(pos + 2, bytes.size());
            const size_t len = bytes[pos] | bytes[pos + 1] << 8;
            pos += 2;
            std::u16string wide;
            for (size_t k = 0; k < len; ++k, pos += 2)
                wide.push_back(static_cast<char16_t>(bytes[pos] | bytes[pos + 1] << 8));
            // Blocks are numbered from 1: block 1 holds ids 0 to 15, and id 13000 is slot 8 of
            // block 813, since 812 * 16 + 8 = 13000.
            const UINT id = (block - 1u) * 16 + i;
            const std::string* text = image->String(id);
            // Even an empty slot of a present block must give a string, not null.
            ASSERT_NE(text, nullptr) << id;
            std::string expected;
            if (!wide.empty()) {
                char out[2048];
                // The length is passed explicitly, so no terminator is converted or counted in m.
                int m = WideCharToMultiByte(
                    936, 0, wide.data(), static_cast<int>(wide.size()), out, sizeof out, nullptr, nullptr);
                ASSERT_GT(m, 0);
                expected.assign(out, static_cast<size_t>(m));
                ++checked;
            }
            EXPECT_EQ(*text, expected) << "string " << id;
        }
    }
    // Empty slots aren't counted, so a dump of nearly nothing can't let the test pass.
    EXPECT_GE(checked, 150);
    // A Chinese text arrives as code page 936: 大四喜 is B4 F3 CB C4 CF B2.
    ASSERT_NE(image->String(13000), nullptr);
    EXPECT_EQ(*image->String(13000), "\xB4\xF3\xCB\xC4\xCF\xB2");
}

TEST_F(PeReaderTest, FindsByTypeNameAndLanguageWithFallback)
{
    auto image = host::PeImage::Parse(m_vBytes);
    ASSERT_TRUE(image);
    const auto type = host::PeResId::Id(16), name = host::PeResId::Id(1);
    // Find returns a pointer to the entry, so comparing pointers below proves that the fallbacks
    // reach this very resource and not one like it.
    const host::PeResource* exact = image->Find(type, name, 0x0804);
    ASSERT_NE(exact, nullptr);
    EXPECT_EQ(exact->wLang, 0x0804);
    // Any language, and a missing language, still find the one present.
    EXPECT_EQ(image->Find(type, name, 0), exact);
    EXPECT_EQ(image->Find(type, name, 0x0409), exact);
    EXPECT_EQ(image->Find(type, host::PeResId::Id(2), 0), nullptr);
    EXPECT_EQ(image->Find(host::PeResId::Name(u"wave"), name, 0), nullptr);
    // Arguments: integer resources, "#n" and names without regard to case.
    EXPECT_EQ(host::PeResId::FromArg(reinterpret_cast<const char*>(16)), type);
    EXPECT_EQ(host::PeResId::FromArg("#16"), type);
    EXPECT_EQ(host::PeResId::FromArg("HandCursor"), host::PeResId::Name(u"HANDCURSOR"));

    DWORD size = 0;
    const BYTE* block = image->VersionBlock(&size);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(host::CheckVersionBlock(block, size));
    // A block cut to half its size or to 5 bytes must be refused, though its start is intact.
    EXPECT_FALSE(host::CheckVersionBlock(block, size / 2));
    EXPECT_FALSE(host::CheckVersionBlock(block, 5));
}

TEST_F(PeReaderTest, RejectsTruncatedAndDamagedImagesWithoutACrash)
{
    // The DWORD at 0x3C is the offset of the PE signature. The optional header follows 4 signature
    // bytes and a 20-byte file header. In a 32-bit image the data directories start 96 bytes into
    // it, 8 bytes each, and resources are the third, hence 96 + 16. With pe at 0x80, opt is 0x98
    // and resDir is 0x108.
    const DWORD pe = Get32(m_vBytes, 0x3C);
    const DWORD opt = pe + 24;
    const DWORD resDir = opt + 96 + 16;
    // The optional header's size is stored at pe + 20, and the section table begins right after
    // that many bytes.
    const DWORD secTable = opt + (m_vBytes[pe + 20] | m_vBytes[pe + 21] << 8);
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
    };
    // Each change is made to a fresh copy, so one case's damage doesn't leak into the next.
    auto with = [&](auto change) {
        std::vector<BYTE> b = m_vBytes;
        change(b);
        return b;
    };
    std::vector<Case> cases = {
        { "empty", {} },
        { "MZ only", { 'M', 'Z' } },
        { "header only", std::vector<BYTE>(m_vBytes.begin(), m_vBytes.begin() + 64) },
        { "cut in the PE header", std::vector<BYTE>(m_vBytes.begin(), m_vBytes.begin() + pe + 10) },
        { "cut in the sections", std::vector<BYTE>(m_vBytes.begin(), m_vBytes.begin() + secTable + 20) },
        { "cut in the resources", std::vector<BYTE>(m_vBytes.begin(), m_vBytes.end() - 700) },
        { "cut by one", std::vector<BYTE>(m_vBytes.begin(), m_vBytes.end() - 1) },
        { "garbage", std::vector<BYTE>(4096, 0xA5) },
        { "PE offset far out", with([&](auto& b) { Put32(b, 0x3C, 0xFFFFFFF0u); }) },
        { "no signature", with([&](auto& b) { b[pe] = 'X'; }) },
        { "many sections", with([&](auto& b) { b[pe + 6] = 0xFF, b[pe + 7] = 0xFF; }) },
        { "resource RVA outside", with([&](auto& b) { Put32(b, resDir, 0x7FFF0000u); }) },
        { "huge raw size", with([&](auto& b) {
             // Section headers are 40 bytes each, with the raw size at offset 16. The low byte of
             // the section count at pe + 6 is enough for fewer than 256 sections.
             for (DWORD s = secTable; s + 40 <= secTable + 40u * b[pe + 6]; s += 40)
                 Put32(b, s + 16, 0x7FFFFFFFu);
         }) },
    };
    // The resource section's first directory: huge entry counts and entries that point back.
    DWORD rva = Get32(m_vBytes, resDir);
    // Turns the resource RVA into a file offset through the section that holds it: RVA 0x3010 in a
    // section at 0x3000 with raw data at 0x800 gives 0x810. Zero can stand for "not found" because
    // the file's own header is there.
    DWORD resOff = 0;
    for (DWORD s = secTable; s < secTable + 40u * m_vBytes[pe + 6]; s += 40) {
        const DWORD va = Get32(m_vBytes, s + 12);
        if (rva >= va && rva < va + Get32(m_vBytes, s + 16))
            resOff = rva - va + Get32(m_vBytes, s + 20);
    }
    ASSERT_NE(resOff, 0u);
    // The directory header is 16 bytes with the count of id entries at offset 14. The first entry
    // follows: its name at 16, its target at 20. A target with the high bit set is a subdirectory,
    // so 0x80000000 leads back to offset 0, the root, while 0x10 claims data where a directory
    // belongs.
    cases.push_back({ "huge entry count", with([&](auto& b) { b[resOff + 14] = 0xFF, b[resOff + 15] = 0xFF; }) });
    cases.push_back({ "directory points to itself", with([&](auto& b) { Put32(b, resOff + 20, 0x80000000u); }) });
    cases.push_back({ "type entry is data", with([&](auto& b) { Put32(b, resOff + 20, 0x00000010u); }) });
    cases.push_back({ "name offset outside", with([&](auto& b) { Put32(b, resOff + 16, 0xFFFFFFF0u); }) });
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(host::PeImage::Parse(c.bytes, &why), nullptr) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
}

// Makes one full copy and one parse per byte of the file, so its cost grows with the square of the
// library's size.
TEST_F(PeReaderTest, SurvivesEveryFlippedByte)
{
    for (size_t i = 0; i < m_vBytes.size(); ++i) {
        std::vector<BYTE> b = m_vBytes;
        b[i] ^= 0xFF;
        // The image takes over b, so the limit below comes from m_vBytes, which has the same
        // length.
        auto image = host::PeImage::Parse(std::move(b));
        if (!image)
            continue;
        // Whatever still parses answers lookups inside its own bytes.
        for (const host::PeResource& r : image->Resources())
            ASSERT_LE(static_cast<size_t>(r.dwOffset) + r.dwSize, m_vBytes.size());
        DWORD size = 0;
        // Either verdict is fine here; the check only has to come back from a damaged block.
        if (const BYTE* block = image->VersionBlock(&size))
            host::CheckVersionBlock(block, size);
    }
}

} // namespace

// A popup with an item, a separator and a last grayed item; cut anywhere, it is refused.
TEST(PeMenuTest, MenuTemplatesAreReadWholeOrNotAtAll)
{
    // Option words: 0x10 popup, 0x80 last of its level, 0x01 grayed; an item's id follows it.
    std::vector<BYTE> t { 0, 0, 0, 0 };
    // Template words are stored low byte first.
    auto word = [&](unsigned w) {
        t.push_back(static_cast<BYTE>(w));
        t.push_back(static_cast<BYTE>(w >> 8));
    };
    auto text = [&](const std::u16string& s) {
        for (char16_t c : s)
            word(c);
        word(0);
    };
    // A popup has no id, so its text follows the option word directly. It is also the last of the
    // top level, which ends the template once its own items end.
    word(0x10 | 0x80), text(u"牌");
    word(0), word(40004), text(u"吃");
    word(0), word(0), text(u"");
    word(0x01 | 0x80), word(40007), text(u"暗杠");
    std::vector<host::PeMenuItem> items;
    ASSERT_TRUE(host::ParseMenuTemplate(t.data(), t.size(), &items));
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(0x10u, items[0].nFlags);
    EXPECT_EQ("牌", items[0].strText);
    ASSERT_EQ(3u, items[0].vItems.size());
    EXPECT_EQ(40004, items[0].vItems[0].wId);
    EXPECT_EQ("吃", items[0].vItems[0].strText);
    // An item with no options, id 0 and empty text comes back as a separator, flag 0x800. The 0x80
    // that marks the last item is not passed on in nFlags, as the next line shows.
    EXPECT_EQ(0x800u, items[0].vItems[1].nFlags);
    EXPECT_EQ(0x01u, items[0].vItems[2].nFlags);
    EXPECT_EQ("暗杠", items[0].vItems[2].strText);
    for (size_t n = 0; n < t.size(); ++n)
        EXPECT_FALSE(host::ParseMenuTemplate(t.data(), n, &items)) << n;
    // A version other than 0 (a MENUEX) and popups nested past 8 are refused.
    std::vector<BYTE> ex = t;
    ex[0] = 1;
    EXPECT_FALSE(host::ParseMenuTemplate(ex.data(), ex.size(), &items));
    std::vector<BYTE> deep { 0, 0, 0, 0 };
    // Each round adds a popup that is the last of its level (0x10 | 0x80) with the text "a", so
    // ten levels nest. The item after them completes the template, leaving the depth as the only
    // ground for refusal.
    for (int i = 0; i < 10; ++i)
        deep.insert(deep.end(), { 0x90, 0, 'a', 0, 0, 0 });
    deep.insert(deep.end(), { 0x80, 0, 1, 0, 0, 0 });
    EXPECT_FALSE(host::ParseMenuTemplate(deep.data(), deep.size(), &items));
}
