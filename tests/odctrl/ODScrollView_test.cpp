/*
 * Checks how a scroll view builds its child windows inside a real frame window. The fixture makes
 * a popup frame for each test, and the test puts a view into it with CreateView and then calls
 * InitialUpdateFrame. That update is the step that creates the container in the view and the
 * scroll control in the container, so checks made before it expect no children. The last test
 * covers a view that supplies no control.
 */
#include "odctrl/ODScrollView.h"

#include "od_fixture.h"

#include <gtest/gtest.h>

namespace {

class ODScrollViewTest : public od_test::ODTest {
protected:
    void SetUp() override
    {
        od_test::ODTest::SetUp();
        m_pFrame = new CFrameWnd;
        ASSERT_TRUE(m_pFrame->Create(nullptr, "view", WS_POPUP | WS_VISIBLE, RECT { 50, 50, 350, 250 }));
    }
    void TearDown() override
    {
        // A test body that never got a frame window still reaches this point, and its null handle
        // fails the check.
        if (::IsWindow(m_hFrame()))
            m_pFrame->DestroyWindow(); // the frame and its view delete themselves
        od_test::ODTest::TearDown();
    }
    HWND m_hFrame() const { return m_pFrame->m_hWnd; }
    // Counts direct children only, by walking the siblings from the first child. The control
    // inside the container is a grandchild of the view, so a fully built view gives 1, not 2.
    static int Children(HWND h)
    {
        int n = 0;
        for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            ++n;
        return n;
    }

    CFrameWnd* m_pFrame = nullptr;
};

} // namespace

TEST_F(ODScrollViewTest, InitialUpdateCreatesTheContainerAndTheControlOnce)
{
    auto* view = dynamic_cast<CODScrollView*>(
        m_pFrame->CreateView(&CODScrollView::CreateObject, AFX_IDW_PANE_FIRST, AFX_WS_DEFAULT_VIEW | 0x00A5));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetCtrlStyle(), 0x00A5u);
    EXPECT_FALSE(view->IsCreated());
    // a resize before the first initial update moves nothing
    view->MoveWindow(0, 0, 250, 150);
    EXPECT_EQ(view->GetContainer().m_hWnd, nullptr);
    EXPECT_EQ(Children(view->m_hWnd), 0);

    m_pFrame->InitialUpdateFrame();
    ASSERT_TRUE(view->IsCreated());
    CSBContainerWnd& container = view->GetContainer();
    CODScrollCtrl* ctrl = view->GetScrollCtrl();
    ASSERT_TRUE(::IsWindow(container.m_hWnd) && ::IsWindow(ctrl->m_hWnd));
    EXPECT_EQ(::GetParent(container.m_hWnd), view->m_hWnd);
    EXPECT_EQ(::GetParent(ctrl->m_hWnd), container.m_hWnd);
    EXPECT_EQ(container.m_pChild, ctrl);
    // only the view's low 16 style bits reach the control (WS_BORDER of the view does not)
    const DWORD style = ctrl->GetStyle();
    EXPECT_EQ(style & 0xFFFF, 0x00A5u);
    // WS_TABSTOP lies above the low 16 bits and was not in the style given to the view, so it must
    // be added when the control is created.
    EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE | WS_TABSTOP), static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_TABSTOP));
    EXPECT_FALSE(style & WS_BORDER);
    RECT rc;
    container.GetClientRect(&rc);
    RECT client;
    view->GetClientRect(&client);
    // Equal client sizes mean that the container fills the view and has no border of its own.
    EXPECT_EQ(rc.right, client.right);
    EXPECT_EQ(rc.bottom, client.bottom);

    // a second initial update creates nothing
    m_pFrame->InitialUpdateFrame();
    EXPECT_EQ(Children(view->m_hWnd), 1);
    // resizing the view fills it with the container again; the focus goes to the control
    view->MoveWindow(0, 0, 200, 120);
    container.GetWindowRect(&rc);
    EXPECT_EQ(rc.right - rc.left, 200 - 2); // the view's own border
    view->SetFocus();
    EXPECT_EQ(::GetFocus(), ctrl->m_hWnd);
    EXPECT_EQ(view->SendMessage(WM_ERASEBKGND, 0, 0), TRUE);
}

TEST_F(ODScrollViewTest, AViewWithoutAControlIsStillMarkedCreated)
{
    struct NoCtrlView : CODScrollView {
        CODScrollCtrl* GetScrollCtrl() override { return nullptr; }
        static CView* Make() { return new NoCtrlView; }
    };
    CView* view = m_pFrame->CreateView(&NoCtrlView::Make);
    ASSERT_NE(view, nullptr);
    m_pFrame->InitialUpdateFrame();
    EXPECT_TRUE(static_cast<NoCtrlView*>(view)->IsCreated());
    // Zero children shows that without a control the container window is not created either.
    EXPECT_EQ(Children(view->m_hWnd), 0);
}
