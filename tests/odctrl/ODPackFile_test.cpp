/*
 * Writes packages into a temporary folder, many of them damaged on purpose, and checks how
 * CODPackFile opens, lists, repairs and reads them. Open takes in the header and builds the entry
 * list; Find then looks a name up in that list and fetches the data from the file. Open's second
 * argument asks for write access, which decides whether the file on disk may change, so many tests
 * compare file sizes as well as results. Files are written under m_tmp but opened by bare name, so
 * relative names have to resolve to that folder.
 */
#include "odctrl/ODPackFile.h"

#include "fuzz/PackBuilder.h"
#include "host/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace od_pack;
using testing_host::TempFolder;

namespace {

class CODPackFileTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs without its folder.
    void SetUp() override { ASSERT_TRUE(m_tmp.Ok()); }

    // A failed ASSERT leaves only this helper; the calling test carries on.
    void Write(const std::string& name, const std::string& bytes)
    {
        ASSERT_TRUE(TempFolder::WriteText(m_tmp / name, bytes));
    }
    long Size(const std::string& name) { return static_cast<long>(TempFolder::ReadText(m_tmp / name).size()); }

    // The data of the entry, or "<none>"; the outputs stay untouched on failure.
    std::string FindData(CODPackFile& pack, const char* name, std::string* extra = nullptr)
    {
        // Marker values that are compared and never dereferenced. They show that a failed Find
        // writes to none of its four outputs.
        void* data = reinterpret_cast<void*>(1);
        int size = -7;
        void* ex = reinterpret_cast<void*>(2);
        int exSize = -8;
        if (!pack.Find(name, &data, &size, &ex, &exSize)) {
            EXPECT_EQ(data, reinterpret_cast<void*>(1));
            EXPECT_EQ(size, -7);
            EXPECT_EQ(ex, reinterpret_cast<void*>(2));
            EXPECT_EQ(exSize, -8);
            return "<none>";
        }
        std::string out(static_cast<const char*>(data), static_cast<size_t>(size));
        // A null extra block gets a text of its own, so that it cannot be mistaken for an empty
        // one.
        if (extra)
            *extra = ex ? std::string(static_cast<const char*>(ex), static_cast<size_t>(exSize)) : "<null>";
        // Find hands both buffers to the caller, to be freed as BYTE arrays; delete[] accepts the
        // null extra.
        delete[] static_cast<BYTE*>(data);
        delete[] static_cast<BYTE*>(ex);
        return out;
    }

    TempFolder m_tmp;
};

} // namespace

TEST_F(CODPackFileTest, HeaderOnlyPackagesOpenEmpty)
{
    const std::string h144 = PackHeader(0x101, false);
    ASSERT_EQ(h144.size(), 144u);
    Write("p144.zks", h144);
    // Adding a char appends one real zero byte, where a string literal would end at it and add
    // nothing. A single byte behind the header is too little for an entry and does not make Open
    // fail.
    Write("p145.zks", h144 + '\x00');
    for (const char* name : { "p144.zks", "p145.zks" }) {
        SCOPED_TRACE(name);
        CODPackFile pack;
        EXPECT_EQ(pack.Open(name, 0), 1);
        EXPECT_TRUE(pack.GetEntries().empty());
        EXPECT_STREQ(pack.GetName(), "skin");
        // An exact comparison is sound because 45000.5 has an exact binary form.
        EXPECT_EQ(pack.GetDate(), 45000.5);
        EXPECT_EQ(FindData(pack, "ZKTheme.ini"), "<none>");
    }
}

TEST_F(CODPackFileTest, LookupByNameFlagAndCase)
{
    PackEntry first { "ZKTheme.ini", "[S]\nk=v" };
    first.extra = "EXTRA";
    // Differs from the first name only in case. Lookup ignores case, and the earlier entry wins.
    PackEntry second { "zktheme.ini", "second" };
    PackEntry hidden { "Cursor.cur", "gone" };
    // A flag of 1 keeps the entry in the list, which still counts 6, but hides it from Find.
    hidden.flag = 1;
    PackEntry negative { "neg.bmp", "NEG" };
    negative.setExtraSize = true;
    // A negative extra size is read as no extra data. The entry behind it is there to show that
    // the -5 does not shift the position of what follows.
    negative.extraSize = -5;
    PackEntry after { "after.bmp", "AFTER" };
    PackEntry packed { "big.bin", std::string(5000, 'q') + "end" };
    packed.compressed = true;
    Write("skin.zks", Pack({ first, second, hidden, negative, after, packed }));

    CODPackFile pack;
    ASSERT_EQ(pack.Open("skin.zks", 0), 1);
    EXPECT_EQ(pack.GetEntries().size(), 6u);
    std::string extra;
    EXPECT_EQ(FindData(pack, "ZKTHEME.INI", &extra), "[S]\nk=v");
    EXPECT_EQ(extra, "EXTRA");
    EXPECT_EQ(FindData(pack, "cursor.cur"), "<none>");
    EXPECT_EQ(FindData(pack, "neg.bmp", &extra), "NEG");
    EXPECT_EQ(extra, "<null>");
    EXPECT_EQ(FindData(pack, "after.bmp"), "AFTER");
    EXPECT_EQ(FindData(pack, "big.bin"), std::string(5000, 'q') + "end");
    // the extra outputs may be left out
    void* data = nullptr;
    int size = 0;
    ASSERT_EQ(pack.Find("after.bmp", &data, &size, nullptr, nullptr), 1);
    delete[] static_cast<BYTE*>(data);
    // Without a name or a place for the data, Find answers 0.
    EXPECT_EQ(pack.Find(nullptr, &data, &size, nullptr, nullptr), 0);
    EXPECT_EQ(pack.Find("after.bmp", nullptr, &size, nullptr, nullptr), 0);
}

TEST_F(CODPackFileTest, DamagedTailIsCutOnlyWhenWritable)
{
    const std::string good = Pack({ { "a.bmp", "AAAA" } });
    PackEntry overrun { "b.bmp", "BBBB" };
    overrun.setDataSize = true;
    // Declares 400 bytes where only 4 follow.
    overrun.dataSize = 400;
    PackEntry empty { "c.bmp", "" };
    // In the last case a well-formed d.bmp follows the empty entry. It is dropped and cut as well,
    // because the list ends at the first entry that cannot be accepted.
    const struct Case {
        const char* what;
        std::string tail;
    } cases[] = {
        { "a partial entry header", std::string(100, 'x') },
        { "an entry running past the end", PackEntryBytes(overrun) },
        { "an entry of size 0", PackEntryBytes(empty) + PackEntryBytes({ "d.bmp", "D" }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("p.zks", good + c.tail);
        CODPackFile pack;
        ASSERT_EQ(pack.Open("p.zks", 0), 1);
        EXPECT_EQ(pack.GetEntries().size(), 1u);
        EXPECT_EQ(FindData(pack, "a.bmp"), "AAAA");
        EXPECT_EQ(Size("p.zks"), static_cast<long>(good.size() + c.tail.size()));
        // The same object is opened again, this time for writing; the file shrinks to the length
        // of its good part.
        ASSERT_EQ(pack.Open("p.zks", 1), 1);
        EXPECT_FALSE(pack.IsReadOnly());
        EXPECT_EQ(Size("p.zks"), static_cast<long>(good.size()));
        EXPECT_EQ(FindData(pack, "a.bmp"), "AAAA");
    }
}

TEST_F(CODPackFileTest, MissingPackageIsCreated)
{
    CODPackFile pack;
    // Answers 0 and yet leaves an empty file behind, since a header is written only with write
    // access.
    EXPECT_EQ(pack.Open("ro.zks", 0), 0);
    ASSERT_TRUE(TempFolder::Exists(m_tmp / "ro.zks"));
    EXPECT_EQ(Size("ro.zks"), 0);

    ASSERT_EQ(pack.Open("rw.zks", 1), 1);
    const std::string file = TempFolder::ReadText(m_tmp / "rw.zks");
    ASSERT_EQ(file.size(), 144u);
    // The explicit length keeps the zero byte, at which a plain literal would end.
    EXPECT_EQ(file.substr(0, 4), std::string("ZKS\0", 4));
    // Three characters of two bytes each fill bytes 4 to 9, with the terminator at 10. This needs
    // the literal in a double-byte code page such as GBK; in UTF-8 it would take nine bytes.
    EXPECT_EQ(file.substr(4, 6), "未命名");
    EXPECT_EQ(file[10], '\0');
    // The version 0x101, low byte first.
    EXPECT_EQ(file.substr(132, 4), std::string("\x01\x01\0\0", 4));
    double date;
    // Copied out, because the bytes in a string may not be aligned for a double.
    std::memcpy(&date, file.data() + 136, 8);
    EXPECT_GT(date, 43000.0); // after 2017
    EXPECT_LT(date, 80000.0);
    EXPECT_TRUE(pack.GetEntries().empty());
    // an empty file read-only stays empty and fails
    CODPackFile again;
    EXPECT_EQ(again.Open("ro.zks", 0), 0);
    EXPECT_EQ(Size("ro.zks"), 0);
    // The upper-case name reaches the existing ro.zks, which now gets its 144-byte header.
    EXPECT_EQ(again.Open("RO.ZKS", 1), 1);
    EXPECT_EQ(Size("ro.zks"), 144);
}

TEST_F(CODPackFileTest, BackupIsRestoredReadWrite)
{
    const std::string good = Pack({ { "ZKTheme.ini", "[S]\nk=v" } });
    // Only the backup exists, with 10 stray bytes at its end. Although Open is asked for
    // read-only, the restored package is writable and the stray bytes are gone.
    Write("skin.zks.bak", good + std::string(10, 'x'));
    CODPackFile pack;
    ASSERT_EQ(pack.Open("skin.zks", 0), 1);
    EXPECT_FALSE(TempFolder::Exists(m_tmp / "skin.zks.bak"));
    EXPECT_FALSE(pack.IsReadOnly());
    EXPECT_EQ(Size("skin.zks"), static_cast<long>(good.size()));
    EXPECT_EQ(FindData(pack, "zktheme.ini"), "[S]\nk=v");
}

TEST_F(CODPackFileTest, HeadersThatAreRefused)
{
    // Byte 135 lies before the date, which fills bytes 136 to 143, and 140 cuts that date in half.
    // The version 1 case keeps its "xx" tail despite the request to write. It must stay last,
    // because the code after the loop opens the file it leaves behind.
    const struct Case {
        const char* what;
        std::string bytes;
        int result;
    } cases[] = {
        { "wrong magic", PackHeader(0x101, true, "ZKT"), 0 },
        { "version 2", PackHeader(2), 0 },
        { "header of 135 bytes", PackHeader(0x101).substr(0, 135), 0 },
        { "short date", PackHeader(0x101).substr(0, 140), 0 },
        { "version 1", Pack({ { "a", "A" } }, 1) + "xx", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("p.zks", c.bytes);
        CODPackFile pack;
        EXPECT_EQ(pack.Open("p.zks", 1), c.result);
        EXPECT_EQ(Size("p.zks"), static_cast<long>(c.bytes.size()));
    }
    // version 1 is read-only whatever was asked; its entries start at 137
    CODPackFile pack;
    ASSERT_EQ(pack.Open("p.zks", 1), 1);
    EXPECT_TRUE(pack.IsReadOnly());
    EXPECT_EQ(FindData(pack, "A"), "A");
    ASSERT_EQ(pack.GetEntries().size(), 1u);
    EXPECT_EQ(pack.GetEntries()[0].nPos, 137);
    EXPECT_EQ(pack.WriteHeader(-1), 0);
}

TEST_F(CODPackFileTest, HostileEntriesAreRefusedSafely)
{
    PackEntry unterminated;
    // Fills the whole name field and leaves no room for a terminator.
    unterminated.rawName = std::string(kODPackNameField, 'n');
    unterminated.data = "U";
    PackEntry longName { std::string(260, 'L'), "L" };
    // The length 12 is given because of the zero bytes: four bytes declaring an unpacked size of
    // 16, then eight that are no valid stream.
    PackEntry badStream { "bad.bin", std::string("\x10\0\0\0garbage!", 12) };
    badStream.markCompressed = true;
    // A genuine stream whose first four bytes, the declared size, are replaced by 0x7F000000, over
    // two billion.
    PackEntry hugeDeclared { "huge.bin", std::string("\0\0\0\x7F", 4) + PackCompressed("x").substr(4) };
    hugeDeclared.markCompressed = true;
    PackEntry tiny { "tiny.bin", "\x01\0\0\0" };
    tiny.markCompressed = true;
    // Placed last, so that finding it proves the list was walked past all the bad entries.
    PackEntry ok { "ok.bin", "OK" };
    const std::string bytes = Pack({ unterminated, longName, badStream, hugeDeclared, tiny, ok });
    Write("p.zks", bytes);
    CODPackFile pack;
    ASSERT_EQ(pack.Open("p.zks", 1), 1);
    // listed, so that nothing is cut for them, but never found
    EXPECT_EQ(pack.GetEntries().size(), 6u);
    EXPECT_EQ(Size("p.zks"), static_cast<long>(bytes.size()));
    EXPECT_EQ(FindData(pack, std::string(kODPackNameField, 'n').c_str()), "<none>");
    EXPECT_EQ(FindData(pack, std::string(260, 'L').c_str()), "<none>");
    // marked compressed: a stream that does not unpack, a declared size above the limit, no stream
    EXPECT_EQ(FindData(pack, "bad.bin"), "<none>");
    EXPECT_EQ(FindData(pack, "huge.bin"), "<none>");
    EXPECT_EQ(FindData(pack, "tiny.bin"), "<none>");
    EXPECT_EQ(FindData(pack, "ok.bin"), "OK");

    // a size near the int limit ends the list instead of being read
    PackEntry huge { "h.bin", "H" };
    huge.setDataSize = true;
    // Either size alone still fits an int, but their sum, 4294967264, does not and would wrap to
    // -32 in 32 bits.
    huge.dataSize = 0x7FFFFFF0;
    huge.setExtraSize = true;
    huge.extraSize = 0x7FFFFFF0;
    Write("q.zks", Pack({ ok, huge }));
    ASSERT_EQ(pack.Open("q.zks", 0), 1);
    EXPECT_EQ(pack.GetEntries().size(), 1u);

    // an entry cut after listing is refused before anything is allocated
    Write("r.zks", Pack({ ok, { "x.bin", std::string(100, 'x') } }));
    ASSERT_EQ(pack.Open("r.zks", 0), 1);
    // Takes away half of the 100 data bytes of the last entry. The list from Open still names it,
    // so Find has to notice the shorter file; ok.bin lies before the cut.
    ASSERT_EQ(truncate((m_tmp / "r.zks").c_str(), Size("r.zks") - 50), 0);
    EXPECT_EQ(FindData(pack, "x.bin"), "<none>");
    EXPECT_EQ(FindData(pack, "ok.bin"), "OK");
}

TEST_F(CODPackFileTest, BlocksAtOffsets)
{
    Write("b.bin", "0123456789");
    CODPackFile pack;
    const int fd = ::open((m_tmp / "b.bin").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // The arguments are descriptor, size and offset. Size 0 means the whole file, whatever the
    // offset, so all 10 bytes come back. The caller frees the block.
    BYTE* all = pack.ReadBlock(fd, 0, 5);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(all), 10), "0123456789");
    delete[] all;
    EXPECT_EQ(pack.WriteBlock(fd, "ab", 2, 3), 1);
    // Offset -1 reads on from the current position: two bytes written at 3 leave it at 5, which
    // gives "567".
    BYTE* part = pack.ReadBlock(fd, 3, -1); // behind the write
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(part), 3), "567");
    delete[] part;
    // Only two of the five bytes asked for exist from offset 8, and a partial block is not
    // returned.
    EXPECT_EQ(pack.ReadBlock(fd, 5, 8), nullptr); // short
    EXPECT_EQ(pack.ReadBlock(-1, 5, 0), nullptr);
    EXPECT_EQ(pack.WriteBlock(-1, "x", 1, 0), 0);
    ::close(fd);
    // Bytes 3 and 4 were overwritten in place; the length is still 10.
    EXPECT_EQ(TempFolder::ReadText(m_tmp / "b.bin"), "012ab56789");
}
