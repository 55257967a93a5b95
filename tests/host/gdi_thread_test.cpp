#include "gdi_fixture.h"

#include <cstring>
#include <thread>
#include <vector>

namespace {

// Distinct contexts drawn from several threads share the stock objects, fonts and glyph caches.
TEST(GdiConcurrency, ThreadsDrawOnTheirOwnContexts)
{
    HFONT shared = CreateFont(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    std::vector<std::thread> threads;
    std::vector<int> widths(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            MemSurface s(64, 32, 32, RGB(255, 255, 255));
            MonoSurface mono(64, 32);
            SelectObject(s.hdc, t % 2 ? shared : GetStockObject(DEFAULT_GUI_FONT));
            for (int i = 0; i < 50; ++i) {
                TextOut(s.hdc, 0, 0, "温馨提示 AB", 11);
                BitBlt(mono.hdc, 0, 0, 64, 32, s.hdc, 0, 0, SRCCOPY);
                HRGN r = CreateRectRgn(0, 0, 10 + i, 10);
                SelectClipRgn(s.hdc, r);
                DeleteObject(r);
            }
            SIZE size {};
            GetTextExtentPoint32(s.hdc, "温馨提示 AB", 11, &size);
            widths[t] = size.cx;
            SelectObject(s.hdc, GetStockObject(SYSTEM_FONT));
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(widths[0], widths[2]);
    EXPECT_EQ(widths[1], widths[3]);
    DeleteObject(shared);
}

} // namespace
