// The run-time class records of the controls, wrappers and frame: each names its class, leads
// to its base, and makes an object by its record exactly where the class allows that.

#include "odctrl/ODButton.h"
#include "odctrl/ODComboBox.h"
#include "odctrl/ODComboList.h"
#include "odctrl/ODDialog.h"
#include "odctrl/ODEdit.h"
#include "odctrl/ODHeaderCtrl.h"
#include "odctrl/ODListBox.h"
#include "odctrl/ODListCtrl.h"
#include "odctrl/ODListView.h"
#include "odctrl/ODNcMgrWnd.h"
#include "odctrl/ODScrollCtrl.h"
#include "odctrl/ODScrollView.h"
#include "odctrl/ODStatic.h"
#include "odctrl/SBContainerWnd.h"
#include "platform/ZKAdCtrl.h"
#include "platform/ZKAvatar.h"
#include "platform/ZKChatEx.h"
#include "skin/CoolButton.h"
#include "skin/ZKBitmap.h"
#include "table/MainFrame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// One expected row for each class. pBase is the direct base, not just some ancestor, and bCreates
// tells whether the record has a create function.
struct Record {
    const CRuntimeClass* pClass;
    const char* pszName;
    const CRuntimeClass* pBase;
    bool bCreates;
};

// Rows chain through their bases: CODListBox leads to CODScrollCtrl, that to CODNcMgrWnd, and that
// to CWnd. Putting a class in between means changing the base in the rows below it.
const Record kRecords[] = {
    { RUNTIME_CLASS(CZKChatEx), "CZKChatEx", RUNTIME_CLASS(CWnd), false },
    { RUNTIME_CLASS(CZKAvatar), "CZKAvatar", RUNTIME_CLASS(CWnd), false },
    { RUNTIME_CLASS(CZKAdCtrl), "CZKAdCtrl", RUNTIME_CLASS(CWnd), false },
    { RUNTIME_CLASS(CZKBitmap), "CZKBitmap", RUNTIME_CLASS(CBitmap), false },
    { RUNTIME_CLASS(CCoolButton), "CCoolButton", RUNTIME_CLASS(CButton), false },
    { RUNTIME_CLASS(CODNcMgrWnd), "CODNcMgrWnd", RUNTIME_CLASS(CWnd), false },
    { RUNTIME_CLASS(CODComboBox), "CODComboBox", RUNTIME_CLASS(CODNcMgrWnd), false },
    { RUNTIME_CLASS(CODComboLB), "CODComboLB", RUNTIME_CLASS(CODNcMgrWnd), true },
    { RUNTIME_CLASS(CODComboLC), "CODComboLC", RUNTIME_CLASS(CODNcMgrWnd), true },
    { RUNTIME_CLASS(CODScrollCtrl), "CODScrollCtrl", RUNTIME_CLASS(CODNcMgrWnd), false },
    { RUNTIME_CLASS(CODListBox), "CODListBox", RUNTIME_CLASS(CODScrollCtrl), true },
    { RUNTIME_CLASS(CSBContainerWnd), "CSBContainerWnd", RUNTIME_CLASS(CODNcMgrWnd), true },
    { RUNTIME_CLASS(CODButton), "CODButton", RUNTIME_CLASS(CButton), false },
    { RUNTIME_CLASS(CODEdit), "CODEdit", RUNTIME_CLASS(CWnd), false },
    { RUNTIME_CLASS(CODHeaderCtrl), "CODHeaderCtrl", RUNTIME_CLASS(CHeaderCtrl), true },
    { RUNTIME_CLASS(CODListCtrl), "CODListCtrl", RUNTIME_CLASS(CWnd), true },
    { RUNTIME_CLASS(CODListView), "CODListView", RUNTIME_CLASS(CView), true },
    { RUNTIME_CLASS(CODScrollView), "CODScrollView", RUNTIME_CLASS(CView), true },
    { RUNTIME_CLASS(CODDialog), "CODDialog", RUNTIME_CLASS(CDialog), false },
    { RUNTIME_CLASS(CODStatic), "CODStatic", RUNTIME_CLASS(CStatic), false },
    { RUNTIME_CLASS(CMainFrame), "CMainFrame", RUNTIME_CLASS(CFrameWnd), false },
};

} // namespace

TEST(RuntimeClassTest, EachRecordNamesItsClassAndLeadsToItsBase)
{
    for (const Record& r : kRecords) {
        // All rows share the same checks, so the trace adds the class name to a failure.
        SCOPED_TRACE(r.pszName);
        // Compares the text, because equal string literals may have different addresses.
        EXPECT_STREQ(r.pClass->m_lpszClassName, r.pszName);
        EXPECT_EQ(r.pClass->m_pBaseClass, r.pBase);
        EXPECT_GT(r.pClass->m_nObjectSize, 0);
        // A class counts as derived from itself. The reversed question below has to fail, and
        // would succeed if a record led back to itself.
        EXPECT_TRUE(r.pClass->IsDerivedFrom(r.pClass));
        EXPECT_TRUE(r.pClass->IsDerivedFrom(RUNTIME_CLASS(CObject)));
        EXPECT_FALSE(r.pBase->IsDerivedFrom(r.pClass));
        EXPECT_EQ(r.pClass->m_pfnCreateObject != nullptr, r.bCreates);
        // Without a create function CreateObject returns null, so the pointer is tested before
        // use. The object is deleted through CObject, which has a virtual destructor.
        std::unique_ptr<CObject> made(r.pClass->CreateObject());
        EXPECT_EQ(made != nullptr, r.bCreates);
        if (made) {
            // Catches a record whose create function makes an object of another class, such as its
            // base.
            EXPECT_EQ(made->GetRuntimeClass(), r.pClass);
        }
    }
}

// An object answers its own record through any base, and is of every class up its chain only.
TEST(RuntimeClassTest, AnObjectIsOfItsClassAndItsBasesOnly)
{
    // No window is created; the C++ object alone is enough to answer for its class.
    CODListBox list;
    // Through the base reference the virtual call still has to give CODListBox, not the CWnd of
    // the reference.
    const CWnd& wnd = list;
    EXPECT_EQ(wnd.GetRuntimeClass(), RUNTIME_CLASS(CODListBox));
    EXPECT_TRUE(wnd.IsKindOf(RUNTIME_CLASS(CODScrollCtrl)));
    EXPECT_TRUE(wnd.IsKindOf(RUNTIME_CLASS(CODNcMgrWnd)));
    EXPECT_TRUE(wnd.IsKindOf(RUNTIME_CLASS(CCmdTarget)));
    // CSBContainerWnd also derives from CODNcMgrWnd, but on another branch: sharing a base is not
    // enough.
    EXPECT_FALSE(wnd.IsKindOf(RUNTIME_CLASS(CSBContainerWnd)));
    EXPECT_FALSE(wnd.IsKindOf(RUNTIME_CLASS(CView)));
    // A null class is answered with false.
    EXPECT_FALSE(wnd.IsKindOf(nullptr));
    CZKBitmap bitmap;
    // CZKBitmap reaches CGdiObject through CBitmap, a chain with no window class in it.
    const CGdiObject& gdi = bitmap;
    EXPECT_STREQ(gdi.GetRuntimeClass()->m_lpszClassName, "CZKBitmap");
    EXPECT_TRUE(gdi.IsKindOf(RUNTIME_CLASS(CGdiObject)));
    EXPECT_FALSE(gdi.IsKindOf(RUNTIME_CLASS(CWnd)));
    const CObject plain;
    EXPECT_EQ(plain.GetRuntimeClass(), RUNTIME_CLASS(CObject));
    // The root has no base, and this null is what ends a walk up the chain.
    EXPECT_EQ(RUNTIME_CLASS(CObject)->m_pBaseClass, nullptr);
}
