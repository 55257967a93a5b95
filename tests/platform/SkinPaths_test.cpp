/*
 * Checks the global skin paths derived from a module folder, an optional owner and the
 * shared-theme switch, then the readers for colours and number pairs in ini files. The path tests
 * only set folder names and compare texts in Windows form, so the folders needn't exist. The value
 * tests read a small temporary file whose keys each hold one way of writing a value.
 */
#include "host/sys/path.h"
#include "platform/SkinPaths.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The module folder is global, so it is reset after each test.
class SkinPathsTest : public ::testing::Test {
protected:
    void TearDown() override { host::SetModuleFolderForTest(nullptr); }
};

TEST_F(SkinPathsTest, PlainOwnerAndSharedTheme)
{
    host::SetModuleFolderForTest("/home/ann/Zekora/Game/TAVK");
    ASSERT_TRUE(SetSkinPaths("TAVK", FALSE));
    EXPECT_STREQ(g_skinPaths.szProgramFolder, "C:\\home\\ann\\Zekora\\Game\\TAVK");
    EXPECT_STREQ(g_skinPaths.szProductIni, "C:\\home\\ann\\Zekora\\Game\\TAVK\\TAVK.ini");
    EXPECT_STREQ(g_skinPaths.szProductName, "TAVK");
    EXPECT_STREQ(g_skinPaths.szSkinFolder, "C:\\home\\ann\\Zekora\\Game\\TAVK\\Theme\\");
    EXPECT_STREQ(g_skinPaths.szSkinIni, "C:\\home\\ann\\Zekora\\Game\\TAVK\\TAVK.thm");
    EXPECT_TRUE(g_skinPaths.bSkinnedDialogs);
    EXPECT_FALSE(g_skinPaths.bSkinResourceMode);
    EXPECT_EQ(g_skinPaths.hSkinResource, nullptr);
    EXPECT_STREQ(g_skinPaths.szLibraryFolder, "");
    EXPECT_EQ(g_skinPaths.nLoginValue, 2);

    // An owner with a folder moves the theme folder and the .thm file there, while the product's
    // ini file stays with the program. An empty folder name, tried below, counts as no owner.
    SkinPathsOwner owner;
    std::strcpy(owner.szFolder, "D:\\own");
    ASSERT_TRUE(SetSkinPaths("TAVK", FALSE, &owner));
    EXPECT_STREQ(g_skinPaths.szSkinFolder, "D:\\own\\Theme\\");
    EXPECT_STREQ(g_skinPaths.szSkinIni, "D:\\own\\TAVK.thm");
    EXPECT_STREQ(g_skinPaths.szProductIni, "C:\\home\\ann\\Zekora\\Game\\TAVK\\TAVK.ini");
    owner.szFolder[0] = '\0';
    ASSERT_TRUE(SetSkinPaths("TAVK", FALSE, &owner));
    EXPECT_STREQ(g_skinPaths.szSkinFolder, "C:\\home\\ann\\Zekora\\Game\\TAVK\\Theme\\");

    // The shared theme lies beside the product folder, found without regard to case.
    host::SetModuleFolderForTest("/home/ann/Zekora/GAME/tavk");
    ASSERT_TRUE(SetSkinPaths("TAVK", TRUE));
    // The result is spelled Game although the module folder said GAME.
    EXPECT_STREQ(g_skinPaths.szSkinFolder, "C:\\home\\ann\\Zekora\\Game\\Share\\Theme\\share\\");
    EXPECT_STREQ(g_skinPaths.szSkinIni, "C:\\home\\ann\\Zekora\\Game\\Share\\Theme\\TAVK.thm");
    // No product folder under a "Game" folder: the program folder's own theme.
    host::SetModuleFolderForTest("/opt/tavk");
    ASSERT_TRUE(SetSkinPaths("TAVK", TRUE));
    EXPECT_STREQ(g_skinPaths.szSkinFolder, "C:\\opt\\tavk\\Theme\\");
}

class SkinValuesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tavk_skinvalues_XXXXXX.ini";
        // The 4 is the length of ".ini", which mkstemps must leave alone behind the six X's.
        const int fd = mkstemps(tmpl, 4);
        ASSERT_GE(fd, 0);
        close(fd);
        m_strPath = tmpl;
        std::ofstream(m_strPath) << "[S]\nrgb=255,0,0\nhex=0xFF0000\ndec=16711680\nhash=#255\ndigit=7\n"
                                    "two=10,20\nempty=\npair=3,4\nsingle=5\n"
                                    "huge=99999999999,300,-99999999999\nhugepair=99999999999,-99999999999\n";
    }
    void TearDown() override { std::remove(m_strPath.c_str()); }
    std::string m_strPath;
};

TEST_F(SkinValuesTest, ColourFormats)
{
    const char* ini = m_strPath.c_str();
    const COLORREF def = 0x123456;
    // COLORREF keeps red in the lowest byte, while the hex and decimal forms are written with red
    // on top. So 255,0,0, 0xFF0000 and 16711680 (the same number) all give 0x0000FF.
    EXPECT_EQ(ReadIniColor("S", "rgb", def, ini), 0x0000FFu);
    EXPECT_EQ(ReadIniColor("S", "hex", def, ini), 0x0000FFu);
    EXPECT_EQ(ReadIniColor("S", "dec", def, ini), 0x0000FFu);
    // The # form is not understood and gives 0, not the default, which is kept for empty or
    // missing values.
    EXPECT_EQ(ReadIniColor("S", "hash", def, ini), 0u);
    EXPECT_EQ(ReadIniColor("S", "digit", def, ini), 7u);
    // Two numbers are red and green with blue left at 0: 10 + 20 * 256 = 5130.
    EXPECT_EQ(ReadIniColor("S", "two", def, ini), 10u + 20u * 256u);
    EXPECT_EQ(ReadIniColor("S", "empty", def, ini), def);
    EXPECT_EQ(ReadIniColor("S", "missing", def, ini), def);
    EXPECT_EQ(ReadIniColor("S", "rgb", def, "/no/such.ini"), def);
    // Channels past their range saturate.
    EXPECT_EQ(ReadIniColor("S", "huge", def, ini), 0x00FFFFu);
}

TEST_F(SkinValuesTest, PairFormats)
{
    const char* ini = m_strPath.c_str();
    // The array goes through all the calls below, so each one also shows what it leaves alone. A
    // single number replaces only the first element and the 4 stays; an empty or missing value
    // changes neither.
    int v[2] = { -1, -1 };
    ReadIniPair("S", "pair", v, ini);
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[1], 4);
    ReadIniPair("S", "single", v, ini);
    EXPECT_EQ(v[0], 5);
    EXPECT_EQ(v[1], 4);
    ReadIniPair("S", "empty", v, ini);
    ReadIniPair("S", "missing", v, ini);
    EXPECT_EQ(v[0], 5);
    EXPECT_EQ(v[1], 4);
    ReadIniPair("S", "hugepair", v, ini);
    // Numbers too large for an int stop at its limits instead of wrapping round.
    EXPECT_EQ(v[0], INT_MAX);
    EXPECT_EQ(v[1], INT_MIN);
}

} // namespace
