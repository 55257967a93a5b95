#include "gdi_fixture.h"

#include <algorithm>
#include <atomic>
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

namespace {

// The store of glyph renders, kept small here, starts again over and over while another thread
// draws from it: that thread's text comes out the same every time, and the store stays near its
// limit.
TEST(GdiConcurrency, TheGlyphStoreStartsAgainPastItsLimitWhileOthersDraw)
{
    const size_t limit = 48 << 10;
    const size_t before = host::gdi::SetGlyphStoreLimit(limit);
    std::atomic<bool> stop { false };
    std::atomic<int> drawn { 0 }, differing { 0 };
    std::thread reader([&] {
        MemSurface s(160, 40, 32, RGB(255, 255, 255));
        HFONT font = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
        HGDIOBJ old = SelectObject(s.hdc, font);
        std::vector<uint32_t> first;
        while (!stop.load()) {
            s.Fill(RGB(255, 255, 255));
            TextOut(s.hdc, 2, 2, "温馨提示 Ab", 11);
            const uint32_t* px = static_cast<const uint32_t*>(s.bits);
            if (first.empty())
                first.assign(px, px + 160 * 40);
            else if (!std::equal(first.begin(), first.end(), px))
                differing.fetch_add(1);
            drawn.fetch_add(1);
        }
        SelectObject(s.hdc, old);
        DeleteObject(font);
    });
    while (drawn.load() == 0)
        std::this_thread::yield();
    MemSurface big(400, 60, 32, RGB(0, 0, 0));
    HFONT font = CreateFont(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
    HGDIOBJ old = SelectObject(big.hdc, font);
    size_t most = 0;
    // eight characters at a time, each new to the store until it starts again; passes over them
    // until the reader has drawn through some of the new starts
    for (int pass = 0; pass < 50 && (pass < 1 || drawn.load() < 50); ++pass)
        for (int lead = 0xB0; lead < 0xB8; ++lead)
            for (int trail = 0xA1; trail < 0xFE; trail += 8) {
                char chars[16];
                for (int k = 0; k < 8; ++k) {
                    chars[2 * k] = static_cast<char>(lead);
                    chars[2 * k + 1] = static_cast<char>(std::min(trail + k, 0xFE));
                }
                TextOut(big.hdc, 0, 0, chars, 16);
                most = std::max(most, host::gdi::GlyphStoreBytes());
            }
    stop.store(true);
    reader.join();
    SelectObject(big.hdc, old);
    DeleteObject(font);
    host::gdi::SetGlyphStoreLimit(before);
    EXPECT_EQ(differing.load(), 0);
    // a run past the limit is kept whole; the next one starts again
    EXPECT_GT(most, limit / 2);
    EXPECT_LT(most, 2 * limit);
}

} // namespace
