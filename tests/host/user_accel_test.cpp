/*
 * An accelerator table is loaded from a resource library and fed hand-made key messages, and the
 * fixture's message log shows which WM_COMMAND each one led to. The table is then destroyed and
 * tried again.
 */
#include "user_fixture.h"

#include "host/user/accel.h"

namespace {

// The resource library's table 116 turns F1 and F2 into the help and score commands.
TEST_F(UserTest, AcceleratorsFromTheResourceLibraryBecomeCommands)
{
    HMODULE lib = LoadLibrary(TAVK_RES_DLL);
    ASSERT_NE(nullptr, lib);
    HACCEL table = LoadAccelerators(lib, MAKEINTRESOURCE(116));
    ASSERT_NE(nullptr, table);
    // An id without a table gives null.
    EXPECT_EQ(nullptr, LoadAccelerators(lib, MAKEINTRESOURCE(117)));
    HWND w = Make(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
    struct Case {
        UINT msg;
        WPARAM key;
        int translated;
        WORD command;
    } cases[] = {
        { WM_KEYDOWN, VK_F1, 1, 173 }, { WM_KEYDOWN, VK_F2, 1, 184 }, { WM_KEYUP, VK_F1, 0, 0 },
        { WM_KEYDOWN, VK_F3, 0, 0 }, { WM_CHAR, 0x70, 0, 0 }, // 'p' is not the virtual key F1
    };
    for (const Case& c : cases) {
        // Emptied per case, so that the count below covers this message alone.
        ClearLog();
        MSG m { w, c.msg, c.key, 0, 0, {} };
        EXPECT_EQ(c.translated, TranslateAccelerator(w, table, &m)) << c.msg << " " << c.key;
        const auto cmds = Of(WM_COMMAND);
        ASSERT_EQ(c.translated ? 1u : 0u, cmds.size());
        if (c.translated) {
            // The high word 1 marks a command from an accelerator: F1 gives 173 + 65536 = 65709.
            EXPECT_EQ(MAKEWPARAM(c.command, 1), cmds[0].wp);
        }
    }
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    MSG m { w, WM_KEYDOWN, VK_F1, 0, 0, {} };
    // The same key that worked above no longer translates.
    EXPECT_EQ(0, TranslateAccelerator(w, table, &m));
    FreeLibrary(lib);
}

} // namespace
