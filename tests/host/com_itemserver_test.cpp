#include "host/com/itemserver.h"
#include "host/item_server_double.h"

#include <gtest/gtest.h>

namespace {

TEST(ComGuidTest, ParsesOnlyTheRegistryForm)
{
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        { "{86922E03-9D70-4574-8A00-9C0F80CA469E}", true },
        { "86922e03-9d70-4574-8a00-9c0f80ca469e", true },
        { "{86922E03-9D70-4574-8A00-9C0F80CA469E", false },
        { "{86922E03-9D70-4574-8A009C0F80CA469E}", false },
        { "{86922E03-9D70-4574-8A00-9C0F80CA469E}x", false },
        { "{86922G03-9D70-4574-8A00-9C0F80CA469E}", false },
        { "", false },
    };
    for (const Case& c : cases) {
        GUID g {};
        EXPECT_EQ(c.ok, host::ParseGuid(c.text, &g)) << c.text;
    }
    char text[39];
    host::FormatGuid(IID_IItemServer, text);
    EXPECT_STREQ("{86922E03-9D70-4574-8A00-9C0F80CA469E}", text);
    EXPECT_EQ(0x86922E03u, IID_IItemServer.Data1);
    EXPECT_EQ(0xCAu, IID_IItemServer.Data4[5]);
}

TEST(ComItemServerTest, NotInstalledUnlessRegistered)
{
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_ItemServer, nullptr, CLSCTX_ALL, IID_IUnknown, &p));
    EXPECT_EQ(nullptr, p);
}

// The double made by class id: its interfaces, a connection for the events, failing calls.
TEST(ComItemServerTest, TheDoubleAnswersByClassId)
{
    item_double::ScopedItemServer reg;
    IUnknown* unk = nullptr;
    ASSERT_EQ(
        S_OK, CoCreateInstance(CLSID_ItemServer, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unk)));
    ASSERT_EQ(S_OK, OleRun(unk));
    IItemServer* main = nullptr;
    IItemServer2* second = nullptr;
    ASSERT_EQ(S_OK, unk->QueryInterface(IID_IItemServer, reinterpret_cast<void**>(&main)));
    ASSERT_EQ(S_OK, unk->QueryInterface(IID_IItemServer2, reinterpret_cast<void**>(&second)));
    unk->Release();

    IConnectionPointContainer* cpc = nullptr;
    ASSERT_EQ(S_OK, main->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)));
    IConnectionPoint* cp = nullptr;
    EXPECT_EQ(CONNECT_E_NOCONNECTION, cpc->FindConnectionPoint(IID_IItemServer, &cp));
    ASSERT_EQ(S_OK, cpc->FindConnectionPoint(DIID_IItemServerEvents, &cp));
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, cp->Advise(cpc, &cookie));
    EXPECT_EQ(S_OK, cp->Unadvise(cookie));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, cp->Unadvise(cookie));
    cp->Release();
    cpc->Release();

    EXPECT_EQ(S_OK, main->Place(1, 2, 3, 4));
    item_double::S().bFailAll = true;
    EXPECT_TRUE(FAILED(second->Draw(nullptr)));
    ASSERT_EQ(2u, item_double::S().calls.size());
    EXPECT_EQ(8, item_double::S().calls[0].nPosition);
    EXPECT_EQ("1,2,3,4", item_double::S().calls[0].strArgs);
    EXPECT_EQ(103, item_double::S().calls[1].nPosition);
    second->Release();
    main->Release();
    EXPECT_EQ(0, item_double::S().nRefs);
}

} // namespace
