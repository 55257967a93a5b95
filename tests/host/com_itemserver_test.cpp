#include "host/com/itemserver.h"
#include "host/item_server_double.h"
#include "host/picture_writers.h"
#include "host/temp_folder.h"
#include "host/user_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Braces may be left out, but only as a pair, and hex digits may be of either case. A lost hyphen,
// a letter outside A to F, an extra character at the end and an empty text are each refused.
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
    // The braced form has 38 characters, so 39 bytes hold it with its terminator.
    char text[39];
    host::FormatGuid(IID_IItemServer, text);
    EXPECT_STREQ("{86922E03-9D70-4574-8A00-9C0F80CA469E}", text);
    EXPECT_EQ(0x86922E03u, IID_IItemServer.Data1);
    // Data4 holds the last two groups in text order, 8A 00 9C 0F 80 CA 46 9E, so index 5 is CA.
    EXPECT_EQ(0xCAu, IID_IItemServer.Data4[5]);
}

TEST(ComItemServerTest, NotInstalledUnlessRegistered)
{
    // Starts as a non-null value, so that the null check below shows the failing call wrote to it.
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
    // The two interface pointers hold references of their own, so the one from creation can go
    // here.
    unk->Release();

    IConnectionPointContainer* cpc = nullptr;
    ASSERT_EQ(S_OK, main->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)));
    IConnectionPoint* cp = nullptr;
    EXPECT_EQ(CONNECT_E_NOCONNECTION, cpc->FindConnectionPoint(IID_IItemServer, &cp));
    ASSERT_EQ(S_OK, cpc->FindConnectionPoint(DIID_IItemServerEvents, &cp));
    DWORD cookie = 0;
    // The container pointer serves as the sink because only the cookie matters here: it ends one
    // connection, and a second Unadvise with it must fail.
    ASSERT_EQ(S_OK, cp->Advise(cpc, &cookie));
    EXPECT_EQ(S_OK, cp->Unadvise(cookie));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, cp->Unadvise(cookie));
    cp->Release();
    cpc->Release();

    EXPECT_EQ(S_OK, main->Place(1, 2, 3, 4));
    // Set after Place has succeeded. A failing call is still logged, so Draw makes the second
    // entry.
    item_double::S().bFailAll = true;
    EXPECT_TRUE(FAILED(second->Draw(nullptr)));
    ASSERT_EQ(2u, item_double::S().calls.size());
    EXPECT_EQ(8, item_double::S().calls[0].nPosition);
    EXPECT_EQ("1,2,3,4", item_double::S().calls[0].strArgs);
    EXPECT_EQ(103, item_double::S().calls[1].nPosition);
    second->Release();
    main->Release();
    // Read after the last Release, so that a reference not given back would show in the count.
    EXPECT_EQ(0, item_double::S().nRefs);
}

} // namespace

namespace {

// A sink that keeps every event the stand-in raises: its dispatch id and its parameters as
// passed (position 0 the last).
class EventSink final : public IDispatch {
public:
    // The VARIANT copies are shallow: a pointer in args may be dead once Invoke has returned, so
    // tests compare it with null at most and read a frame from bytes.
    struct Event {
        DISPID id;
        std::vector<VARIANT> args;
        std::vector<BYTE> bytes; // a frame to send, copied
    };
    // The output is cleared first, so a refused id leaves null. The event interface is a
    // dispinterface, which is why the same IDispatch object answers for it.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (!(riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID_IItemServerEvents))
            return E_NOINTERFACE;
        AddRef();
        *ppv = this;
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_nRefs); }
    // Reaching zero deletes nothing, since the sink lives on the test's stack; the count starts at
    // 1 for the test itself.
    ULONG Release() override { return static_cast<ULONG>(--m_nRefs); }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPSTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // COM passes the arguments in reverse: with three of them, args[2] is the first parameter and
    // args[0] the last.
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, void*, UINT*) override
    {
        Event e { id, std::vector<VARIANT>(p->rgvarg, p->rgvarg + p->cArgs), {} };
        // The array belongs to the caller, so its bytes are copied during the call. Only the first
        // bound is read, which takes the array as one-dimensional.
        if (id == ITEMEVT_SEND && p->cArgs == 1 && p->rgvarg[0].vt == (VT_ARRAY | VT_UI1)) {
            const SAFEARRAY* a = p->rgvarg[0].parray;
            const BYTE* b = static_cast<const BYTE*>(a->pvData);
            e.bytes.assign(b, b + a->rgsabound[0].cElements);
        }
        events.push_back(e);
        return S_OK;
    }
    std::vector<Event> events;
    LONG m_nRefs = 1;
};

// Builds a record: the id, the length of the body without these 8 bytes, then the body.
// Record(0xB0C3, { 1 }) gives 12 bytes with a length of 4. Each -999 among the words takes the
// next entry of names, so names needs as many entries as there are markers.
std::vector<BYTE> Record(DWORD id, const std::vector<LONG>& words, const std::vector<std::string>& names = {})
{
    // Room for the header, which is filled in last because the length is known only then.
    std::vector<BYTE> b(8);
    auto put = [&b](LONG v) {
        // Lowest byte first: -10 goes out as F6 FF FF FF.
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<BYTE>(static_cast<DWORD>(v) >> (8 * i)));
    };
    size_t name = 0;
    for (LONG w : words) {
        if (w == -999) { // a name of 16 bytes in the record's place
            std::string n = names[name++];
            // Pads a short name with zeros and cuts a long one; from 16 characters on no
            // terminator is left.
            n.resize(16, '\0');
            b.insert(b.end(), n.begin(), n.end());
        } else {
            put(w);
        }
    }
    const DWORD len = static_cast<DWORD>(b.size() - 8);
    std::memcpy(b.data(), &id, 4);
    std::memcpy(b.data() + 4, &len, 4);
    return b;
}

class ItemBarTest : public UserTest { };

// The installed stand-in: placed in a window, it says hello through the client, takes its items
// and points from the game server's records, draws each item's cell (usable or greyed), starts a
// use at a click on a usable item (with the cross for one that picks on the table), changes the
// points through the client and names its items.
TEST_F(ItemBarTest, TheStandInRunsItsItemsThroughTheClient)
{
    testing_host::TempFolder dir;
    ASSERT_TRUE(dir.Ok());
    // Two cells of 20 x 20: red when usable, grey under it; the key around each.
    pictures::BmpSpec spec;
    spec.width = 40;
    spec.height = 40;
    // The key colour fills the first two columns and rows of each 20-pixel cell, and the 40 pixels
    // of width give a column to each of the two items.
    const pictures::Bytes bmp = pictures::MakeBmp(spec, [](int x, int y) -> uint32_t {
        if (x % 20 < 2 || y % 20 < 2)
            return 0xFF00FF;
        return y < 20 ? 0xFF0000 : 0x808080;
    });
    ASSERT_TRUE(testing_host::TempFolder::WriteText(dir / "bar.bmp", std::string(bmp.begin(), bmp.end())));
    host::InstallItemServer({ "", ".\\bar.bmp" });
    HWND frame = Make(WS_POPUP | WS_VISIBLE, 0, 0, 400, 300);
    IUnknown* unk = nullptr;
    ASSERT_EQ(
        S_OK, CoCreateInstance(CLSID_ItemServer, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unk)));
    IItemServer* server = nullptr;
    ASSERT_EQ(S_OK, unk->QueryInterface(IID_IItemServer, reinterpret_cast<void**>(&server)));
    unk->Release();
    IConnectionPointContainer* cpc = nullptr;
    IConnectionPoint* cp = nullptr;
    ASSERT_EQ(S_OK, server->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)));
    ASSERT_EQ(S_OK, cpc->FindConnectionPoint(DIID_IItemServerEvents, &cp));
    // The connection keeps a pointer to this stack object, so Unadvise has to run before the test
    // returns.
    EventSink sink;
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, cp->Advise(&sink, &cookie));

    ASSERT_EQ(S_OK, server->Attach(frame, 0, 0, 0, 0, frame));
    ASSERT_EQ(S_OK, server->Place(100, 50, 200, 24));
    ASSERT_EQ(S_OK, server->SetSeatKind(2));
    host::display::PumpUntilIdle();
    HWND bar = FindWindowEx(frame, nullptr, "TavkItemBarWnd", nullptr);
    ASSERT_NE(nullptr, bar);
    ASSERT_EQ(1u, sink.events.size());
    EXPECT_EQ(ITEMEVT_SEND, sink.events[0].id);
    // The same layout as Record builds: id 0xB0C0, a length of 4 and the single word 1.
    const BYTE hello[12] = { 0xC0, 0xB0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0 };
    EXPECT_EQ(std::vector<BYTE>(hello, hello + 12), sink.events[0].bytes);

    // The items and the points: 100 reach the client as a change.
    const std::vector<BYTE> items
        = Record(0xB0C1, { 100, 0, 2, 11004, 2, 10, 0, 1, -999, 11005, 1, 5, 1, 0, -999 }, { "double", "again" });
    // The body starts with 100 points and the item count 2; each item is an id, four numbers and a
    // 16-byte name. That makes 13 words and 32 name bytes, 84 in all. The call gets a bare
    // pointer, so the header's length is the only size it has.
    ASSERT_EQ(S_OK, server->OnGameRecord(items.data()));
    ASSERT_EQ(2u, sink.events.size());
    EXPECT_EQ(ITEMEVT_ACCOUNT, sink.events[1].id);
    ASSERT_EQ(3u, sink.events[1].args.size());
    EXPECT_EQ(100, sink.events[1].args[2].lVal);
    EXPECT_EQ(0, sink.events[1].args[1].lVal);
    // The test plays the client here: the event brought a change of 100, and the total goes back
    // to the bar.
    ASSERT_EQ(S_OK, server->SetAccount(0, 100, 0, 0));
    char text[128] = {};
    EXPECT_EQ(S_OK, server->GetItemText(5, 11005, text, sizeof text));
    EXPECT_STREQ("again", text);
    // An unknown id still returns S_OK. The buffer held "again" before, so the empty text shows
    // that it was overwritten.
    EXPECT_EQ(S_OK, server->GetItemText(5, 11009, text, sizeof text));
    EXPECT_STREQ("", text) << "no such item";

    // Both greyed until the table enables them; the enabled one draws its usable cell.
    auto cellPixel = [&](int k) { return host::display::ScreenPixel(100 + 2 + k * 24 + 10, 50 + 12); };
    host::display::PumpUntilIdle();
    EXPECT_EQ(RGB(128, 128, 128), cellPixel(0));
    // The same spot as cellPixel(0), in the bar's own coordinates: 12, 12 becomes 112, 62 on the
    // screen, as the bar was placed at 100, 50.
    POINT at { 2 + 10, 12 };
    ClientToScreen(bar, &at);
    host::display::InjectClick(at.x, at.y);
    host::display::PumpUntilIdle();
    EXPECT_EQ(2u, sink.events.size()) << "a greyed item takes no click";
    ASSERT_EQ(S_OK, server->EnableItem(11004, 1));
    host::display::PumpUntilIdle();
    EXPECT_EQ(RGB(255, 0, 0), cellPixel(0));
    EXPECT_EQ(RGB(128, 128, 128), cellPixel(1));
    host::display::InjectClick(at.x, at.y);
    host::display::PumpUntilIdle();
    ASSERT_EQ(3u, sink.events.size());
    const EventSink::Event& use = sink.events[2];
    EXPECT_EQ(ITEMEVT_USE, use.id);
    // With six reversed arguments the item id, passed first, is args[5], and the cross, passed
    // last, is args[0].
    ASSERT_EQ(6u, use.args.size());
    EXPECT_EQ(11004, use.args[5].lVal);
    EXPECT_EQ(VT_R8, use.args[4].vt);
    EXPECT_EQ(3, use.args[3].lVal) << "it picks on the table";
    EXPECT_NE(nullptr, use.args[0].byref) << "with the cross";

    // Used up: the points fall and the item takes no further click.
    const std::vector<BYTE> used = Record(0xB0C2, { 11004, 0, -10, 0 });
    ASSERT_EQ(S_OK, server->OnGameRecord(used.data()));
    ASSERT_EQ(4u, sink.events.size());
    EXPECT_EQ(-10, sink.events[3].args[2].lVal);
    // The same point started a use before the record came, so an unchanged count shows that the
    // record took the item out of use.
    host::display::InjectClick(at.x, at.y);
    host::display::PumpUntilIdle();
    EXPECT_EQ(4u, sink.events.size());
    // A record of the table's own is not the bar's.
    const std::vector<BYTE> other = Record(0xB0C3, { 1 });
    EXPECT_EQ(S_OK, server->OnGameRecord(other.data()));
    EXPECT_EQ(4u, sink.events.size());

    EXPECT_EQ(S_OK, cp->Unadvise(cookie));
    cp->Release();
    cpc->Release();
    // The connection point and its container are released first, so that this is the last
    // reference the test holds.
    server->Release();
    EXPECT_FALSE(IsWindow(bar)) << "the bar goes with the last reference";
    // Takes the registration back, which NotInstalledUnlessRegistered relies on if it runs later
    // in the same process.
    host::RegisterComClass(CLSID_ItemServer, nullptr);
}

} // namespace
