/*
 * Tests the avatar control, which paints a plain figure in its own window and also copies that
 * picture into a device context handed to it by number. The fixture creates the control at its
 * full picture size, and the tests then use dispatch calls and compare single pixels. Drawing into
 * a context takes effect during the call, on whichever thread makes it, while a change to the
 * window shows after the message queue has been pumped. A last test checks that creation can be
 * made to fail and then work again.
 */
#include "host/com/avatarctrl.h"
#include "host/com/dispatch.h"
#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/brush.h"
#include "host/gdi/dc.h"
#include "host/gdi/draw.h"

#include "user_fixture.h"
#include "worker_call.h"

namespace {

using host::DispArg;
using testing_host::ReturnsWithoutPump;

// Handles travel in 32-bit integer arguments, so this keeps the low 32 bits. A handle survives the
// trip if its value fits in them.
LONG Long32(const void* h) { return static_cast<LONG>(reinterpret_cast<ULONG_PTR>(h)); }

// A 32-bit DIB section selected into a memory context.
struct Canvas {
    Canvas(int w, int h, COLORREF fill)
    {
        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        // A negative height makes the rows run from top to bottom, so y = 0 is the first row in
        // memory.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        hBitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        hDC = CreateCompatibleDC(nullptr);
        hOld = SelectObject(hDC, hBitmap);
        const RECT rc = { 0, 0, w, h };
        HBRUSH brush = CreateSolidBrush(fill);
        FillRect(hDC, &rc, brush);
        DeleteObject(brush);
    }
    ~Canvas()
    {
        // The old bitmap is selected back first, because a bitmap cannot be deleted while a
        // context holds it. The check for null covers a canvas whose bitmap was released.
        SelectObject(hDC, hOld);
        DeleteDC(hDC);
        if (hBitmap)
            DeleteObject(hBitmap);
    }
    // Deselects the bitmap and hands it over.
    HBITMAP Release()
    {
        SelectObject(hDC, hOld);
        HBITMAP b = hBitmap;
        hBitmap = nullptr;
        return b;
    }
    HBITMAP hBitmap = nullptr;
    HDC hDC = nullptr;
    HGDIOBJ hOld = nullptr;
};

class ComAvatarTest : public UserTest {
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        m_hParent = Make(WS_POPUP | WS_VISIBLE, 20, 20, 200, 220);
        host::ControlCreateParams params;
        params.hParent = m_hParent;
        params.rc = RECT { 0, 0, host::kAvatarPictureWidth, host::kAvatarPictureHeight };
        params.nId = 27020;
        params.dwStyle = WS_VISIBLE;
        m_pAvatar = host::CreateControl(HOST_AVATAR_CLSID, params);
        ASSERT_NE(m_pAvatar, nullptr);
        m_hAvatar = m_pAvatar->GetControlWindow();
        ASSERT_TRUE(IsWindow(m_hAvatar));
        // Shows that the id in the creation parameters reached the window.
        EXPECT_EQ(GetDlgCtrlID(m_hAvatar), 27020);
    }
    void TearDown() override
    {
        m_pAvatar.reset();
        UserTest::TearDown();
    }
    BOOL Call(DISPID id, std::vector<DispArg> args, LONG* answer = nullptr)
    {
        DispArg result;
        const BOOL ok = m_pAvatar->Invoke(id, DISPATCH_METHOD, args, &result);
        if (answer)
            *answer = result.nValue;
        return ok;
    }
    // Call 23 takes nine arguments: the context, the target position, the offset into the picture,
    // the size and two that stay 0 here. Picture point (xOff, yOff) lands at (x, y).
    BOOL DrawTo(HDC dc, LONG x, LONG y, LONG xOff, LONG yOff, LONG w, LONG h)
    {
        return Call(23,
            { DispArg::I4(Long32(dc)), DispArg::I4(x), DispArg::I4(y), DispArg::I4(xOff), DispArg::I4(yOff),
                DispArg::I4(w), DispArg::I4(h), DispArg::I4(0), DispArg::I4(0) });
    }
    static POINT Centre(const RECT& r) { return POINT { (r.left + r.right) / 2, (r.top + r.bottom) / 2 }; }

    HWND m_hParent = nullptr;
    HWND m_hAvatar = nullptr;
    std::unique_ptr<host::IControlDispatch> m_pAvatar;
};

TEST_F(ComAvatarTest, ItsWindowShowsTheFigureOnTheBackground)
{
    host::display::PumpUntilIdle();
    const POINT head = Centre(host::kAvatarHead);
    // A point in the shoulders, above the cut that the check at y = 180 lies below.
    const POINT chest = { 75, 150 };
    EXPECT_EQ(host::display::WindowPixel(m_hAvatar, head.x, head.y), host::kAvatarFigure);
    EXPECT_EQ(host::display::WindowPixel(m_hAvatar, chest.x, chest.y), host::kAvatarFigure);
    // Above the head, beside the neck and in the corner of the shoulders' curve.
    for (POINT p : { POINT { 75, 20 }, POINT { 45, 60 }, POINT { 38, 82 }, POINT { 5, 185 } })
        EXPECT_EQ(host::display::WindowPixel(m_hAvatar, p.x, p.y), host::kAvatarBackground) << p.x << "," << p.y;
    // Below the cut of the shoulders.
    EXPECT_EQ(host::display::WindowPixel(m_hAvatar, 75, 180), host::kAvatarBackground);
}

TEST_F(ComAvatarTest, SettingsAndBadArguments)
{
    // Starts at 7 so that the 0 checked below must have been written through the reference. A null
    // reference is accepted as well.
    SHORT value = 7;
    LONG answer = 0;
    EXPECT_TRUE(Call(1, { DispArg::I2Ref(&value) }, &answer));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(Call(1, { DispArg::I2Ref(nullptr) }));
    char descriptor[116] = "seat record";
    EXPECT_TRUE(Call(8, { DispArg::Ptr(descriptor), DispArg::I4(116) }));
    for (DISPID id : { 12, 14, 20 })
        EXPECT_TRUE(Call(id, { DispArg::I4(1) })) << id;
    // Call 14 took an integer just above, so the refusal here is about the argument's type. The
    // next two calls fail for too few arguments and for an unknown number.
    EXPECT_FALSE(Call(14, { DispArg::Str("1") }));
    EXPECT_FALSE(Call(23, { DispArg::I4(0) }));
    EXPECT_FALSE(Call(99, {}));
    // A handle that is not a context draws nothing.
    EXPECT_TRUE(DrawTo(nullptr, 0, 0, 0, 0, 10, 10));
}

// Calls from the render thread while the interface thread is busy: nothing waits for it.
class ComAvatarConcurrencyTest : public ComAvatarTest { };

TEST_F(ComAvatarConcurrencyTest, DrawingFromAnotherThreadCopiesTheShownPart)
{
    // The fill colour is neither the figure's nor the background's, so pixels the copy did not
    // touch can be told apart.
    Canvas canvas(100, 120, RGB(1, 2, 3));
    // The part that a 60 x 84 frame shows (offsets 45, 27), at (10, 10); a second copy starting
    // left of the picture, whose missing part is background.
    EXPECT_TRUE(ReturnsWithoutPump([&] { DrawTo(canvas.hDC, 10, 10, 45, 27, 60, 84); }));
    const POINT head = Centre(host::kAvatarHead);
    // Converts a picture point into a canvas point: add the target's 10 and take off the offset,
    // 45 across and 27 down.
    EXPECT_EQ(GetPixel(canvas.hDC, 10 + head.x - 45, 10 + head.y - 27), host::kAvatarFigure);
    EXPECT_EQ(GetPixel(canvas.hDC, 12, 12), host::kAvatarBackground);
    EXPECT_EQ(GetPixel(canvas.hDC, 9, 9), RGB(1, 2, 3)); // outside the target
    // The target covers x from 10 to 69 and y from 10 to 93, so this is the first pixel past its
    // lower right corner.
    EXPECT_EQ(GetPixel(canvas.hDC, 70, 94), RGB(1, 2, 3));

    // With an offset of -20 the picture's left edge falls at x = 20, so x = 5 stands for picture
    // column -15, which does not exist.
    EXPECT_TRUE(DrawTo(canvas.hDC, 0, 0, -20, 0, 40, 40));
    EXPECT_EQ(GetPixel(canvas.hDC, 5, 5), host::kAvatarBackground);
}

TEST_F(ComAvatarConcurrencyTest, BadgeFromAnotherThreadShowsAfterAPumpAndOutlivesItsBitmap)
{
    // Paints the window without a badge first, so the check before the second pump reads a
    // finished picture.
    host::display::PumpUntilIdle();
    const COLORREF red = RGB(255, 0, 0);
    Canvas badge(14, 14, red);
    // Kept in a variable because the call takes the handle by reference.
    LONG handle = Long32(badge.Release());
    const SHORT x = 90, y = 100;
    EXPECT_TRUE(ReturnsWithoutPump([&] {
        EXPECT_TRUE(
            Call(10, { DispArg::I2(x), DispArg::I2(y), DispArg::I2(14), DispArg::I2(14), DispArg::I4Ref(&handle) }));
    }));
    // Deleted before the control has painted, so the red seen later must come from pixels the
    // control took during the call. Going through DWORD avoids sign extension when the number is
    // widened to a pointer.
    DeleteObject(reinterpret_cast<HBITMAP>(static_cast<ULONG_PTR>(static_cast<DWORD>(handle))));
    EXPECT_NE(host::display::WindowPixel(m_hAvatar, x + 7, y + 7), red); // not painted yet
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::WindowPixel(m_hAvatar, x + 7, y + 7), red);
    // The badge covers x from 90 to 103, so 87 is just outside and must still show the figure.
    EXPECT_EQ(host::display::WindowPixel(m_hAvatar, x - 3, y + 7), host::kAvatarFigure);

    Canvas canvas(150, 190, 0);
    // A copy into a context has to include the badge, not just the figure.
    DrawTo(canvas.hDC, 0, 0, 0, 0, 150, 190);
    EXPECT_EQ(GetPixel(canvas.hDC, x, y), red);

    // No bitmap clears it.
    EXPECT_TRUE(
        Call(10, { DispArg::I2(0), DispArg::I2(0), DispArg::I2(14), DispArg::I2(14), DispArg::I4Ref(nullptr) }));
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::WindowPixel(m_hAvatar, x + 7, y + 7), host::kAvatarFigure);
}

TEST(ComAvatarRegistryTest, TheStandInIsThereFromTheStartAndCanBeMadeToFail)
{
    // There is no fixture here, so the display, the window class and the parent are all set up by
    // hand before a control is made.
    host::display::EnsureDisplay();
    WNDCLASS wc {};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "ComAvatarParent";
    RegisterClass(&wc);
    HWND parent = CreateWindowEx(0, "ComAvatarParent", "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    host::ControlCreateParams params;
    params.hParent = parent;
    params.rc = RECT { 0, 0, 10, 10 };
    // The control is a temporary that is gone when the check ends, well before its parent is
    // destroyed.
    EXPECT_NE(host::CreateControl("26174e2f-0b86-4d78-812b-a8063cbf4333", params), nullptr);
    host::FailControlCreation(HOST_AVATAR_CLSID, true);
    EXPECT_EQ(host::CreateControl(HOST_AVATAR_CLSID, params), nullptr);
    // The setting outlasts the call that made it, so it is put back here, or later tests that
    // create this control in the same process would fail.
    host::FailControlCreation(HOST_AVATAR_CLSID, false);
    DestroyWindow(parent);
}

} // namespace
