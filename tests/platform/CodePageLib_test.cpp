#include "host/sys/module.h"
#include "platform/CodePageLib.h"
#include "platform/SkinPaths.h"

#include "resource_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class CodePageLibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_hLib = LoadLibrary(testing_platform::ResDll().c_str());
        ASSERT_NE(m_hLib, nullptr);
        AfxSetResourceHandle(m_hLib);
        ASSERT_TRUE(LoadCodePageLibrary());
    }
    void TearDown() override
    {
        AfxSetResourceHandle(nullptr);
        FreeLibrary(m_hLib);
    }
    static std::string Tran(const std::string& src, int from, int to)
    {
        char dst[64];
        std::memset(dst, 'Z', sizeof dst);
        EXPECT_TRUE(TranStrCodePage(src.c_str(), dst, from, to));
        EXPECT_LE(std::strlen(dst), src.size()) << src;
        return dst;
    }
    HMODULE m_hLib = nullptr;
};

TEST_F(CodePageLibTest, ReadsTheLocalCodePageFromTheLibrary)
{
    EXPECT_EQ(g_skinPaths.nLocalCodePage, 936);
    EXPECT_TRUE(IsCodePageLibraryLoaded());
    // A resource module without string 29936 loads nothing and keeps the code page.
    AfxSetResourceHandle(AfxGetInstanceHandle());
    EXPECT_FALSE(LoadCodePageLibrary());
    EXPECT_EQ(g_skinPaths.nLocalCodePage, 936);
}

TEST_F(CodePageLibTest, ConvertsBetweenSimplifiedAndTraditionalCharts)
{
    struct Pair {
        const char* gbk;
        const char* big5;
    };
    // 中 文 人 大 日 山
    for (const Pair& p :
        { Pair { "\xD6\xD0", "\xA4\xA4" }, Pair { "\xCE\xC4", "\xA4\xE5" }, Pair { "\xC8\xCB", "\xA4\x48" },
            Pair { "\xB4\xF3", "\xA4\x6A" }, Pair { "\xC8\xD5", "\xA4\xE9" }, Pair { "\xC9\xBD", "\xA4\x73" } }) {
        EXPECT_EQ(Tran(p.gbk, 936, 950), p.big5) << p.gbk;
        EXPECT_EQ(Tran(p.big5, 950, 936), p.gbk) << p.gbk;
    }
    EXPECT_EQ(Tran("\xD6\xD0\xCE\xC4", 936, 950), "\xA4\xA4\xA4\xE5");
    EXPECT_EQ(Tran("Ann 2:1 [ok]", 936, 950), "Ann 2:1 [ok]");
    EXPECT_EQ(Tran("", 936, 950), "");
}

TEST_F(CodePageLibTest, MissingCharactersAndCutsStayInsideTheSource)
{
    // 们 (C3 C7) has no traditional form in code page 950.
    EXPECT_EQ(Tran("\xC3\xC7", 936, 950), "__");
    EXPECT_EQ(Tran("a\xC3\xC7"
                   "b",
                  936, 950),
        "a__b");
    // A lone lead byte at the end is not carried over; a one-byte source character whose
    // target takes two bytes does not fit.
    EXPECT_EQ(Tran("\xD6\xD0\xD6", 936, 950), "\xA4\xA4");
    EXPECT_EQ(Tran("ab\x80", 936, 950), "ab");
    // One-byte fallback.
    char dst[8];
    ASSERT_TRUE(TranStrCodePage("\xC3\xC7", dst, 936, 950, '?'));
    EXPECT_STREQ(dst, "?");
}

} // namespace
