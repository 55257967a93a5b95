// The common controls the client's classes subclass or talk to: image lists, the header
// ("SysHeader32"), the tab control ("SysTabControl32") with its up-down arrows
// ("msctls_updown32"), the tip window of the class library's tool tips, and the list-view
// numbers and records, with the class library's wrappers.
#pragma once

#include "host/user/afxwin.h"
#include "host/user/button.h"
#include "host/user/scrollbar.h"

#include <string>

// Notification ranges.
#define HDN_FIRST (0U - 300U)
// The unsigned subtraction wraps, so codes count down from the top of the range: TCN_FIRST is
// 0xFFFFFDDA, or -550 when read as a signed int. Compare codes as UINT to avoid mixing signs.
#define TCN_FIRST (0U - 550U)
#define UDN_FIRST (0U - 721U)
#define TTN_FIRST (0U - 520U)
#define LVN_FIRST (0U - 100U)
#define NM_FIRST (0U - 0U)
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RCLICK (NM_FIRST - 5)

namespace host::user {
// Registers the header, tab, up-down and tip classes once; the wrappers' Create does it.
void RegisterCommonControls();
} // namespace host::user
// May be called any number of times, since the registration behind it runs once.
inline void InitCommonControls() { host::user::RegisterCommonControls(); }

// ---- Image lists ---------------------------------------------------------------------------

struct _IMAGELIST;
// The structure is only declared here, so users of this header can pass the pointer around but not
// look inside. The compiler also keeps it apart from other handle types.
typedef _IMAGELIST* HIMAGELIST;

// The mask flag is bit 0 and the colour values are the depths themselves: ILC_COLOR24 is 0x18,
// which is 24. Combined with ILC_MASK it becomes 0x19.
#define ILC_MASK 0x0001
#define ILC_COLOR 0x0000
#define ILC_COLOR4 0x0004
#define ILC_COLOR8 0x0008
#define ILC_COLOR16 0x0010
#define ILC_COLOR24 0x0018
#define ILC_COLOR32 0x0020

// ILD_NORMAL is zero, the absence of the other flags, so it cannot be tested with &.
#define ILD_NORMAL 0x0000
#define ILD_TRANSPARENT 0x0001
#define ILD_MASK 0x0010
#define ILD_IMAGE 0x0020

// Both have a non-zero top byte, which a colour made with RGB leaves at zero, so they cannot be
// mistaken for a real colour.
#define CLR_NONE 0xFFFFFFFFL
#define CLR_DEFAULT 0xFF000000L

typedef struct _IMAGEINFO {
    HBITMAP hbmImage;
    HBITMAP hbmMask;
    int Unused1;
    int Unused2;
    // The image's size is not given separately: it is right minus left and bottom minus top.
    RECT rcImage;
} IMAGEINFO;

typedef struct _IMAGELISTDRAWPARAMS {
    // By Win32 convention the caller sets this to the size of the record before the call.
    DWORD cbSize;
    HIMAGELIST himl;
    int i;
    HDC hdcDst;
    int x;
    int y;
    int cx; // 0: the image's width
    int cy;
    int xBitmap; // offset into the image
    int yBitmap;
    COLORREF rgbBk;
    COLORREF rgbFg;
    UINT fStyle;
    DWORD dwRop;
} IMAGELISTDRAWPARAMS;

// Images are kept as 32-bit pixels with a mask: transparent where the mask is set.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow);
BOOL ImageList_Destroy(HIMAGELIST himl);
// Adds as many images as the bitmap is wide; the mask (monochrome or any depth: non-black is
// transparent) may be null. Returns the first new index or -1.
int ImageList_Add(HIMAGELIST himl, HBITMAP image, HBITMAP mask);
// The pixels of the colour become the mask.
int ImageList_AddMasked(HIMAGELIST himl, HBITMAP image, COLORREF crMask);
BOOL ImageList_Remove(HIMAGELIST himl, int i); // -1 removes every image
int ImageList_GetImageCount(HIMAGELIST himl);
BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy);
// rcImage is the image's cell in hbmImage, a bitmap the list keeps (do not delete it).
BOOL ImageList_GetImageInfo(HIMAGELIST himl, int i, IMAGEINFO* info);
BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle);
BOOL ImageList_DrawIndirect(IMAGELISTDRAWPARAMS* params);
// A new icon of image i (transparent where masked), the caller's to destroy; null for no image.
HICON ImageList_GetIcon(HIMAGELIST himl, int i, UINT flags);

// Owns one image list: the destructor calls DeleteImageList. Copying is deleted because two
// wrappers around one handle would each delete it. A list that must outlive its wrapper has to
// leave it first, which is what Detach is for.
class CImageList : public CObject {
public:
    CImageList() = default;
    ~CImageList() override { DeleteImageList(); }
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    // Null until a list is created or attached. It is public, so code that assigns it directly
    // also takes on the question of who deletes the old list.
    HIMAGELIST m_hImageList = nullptr;
    // Lets the wrapper be passed straight to the ImageList_ functions.
    operator HIMAGELIST() const { return m_hImageList; }
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }

    BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
    BOOL Attach(HIMAGELIST h);
    HIMAGELIST Detach();
    BOOL DeleteImageList();
    // The second argument picks the overload. A literal 0 converts equally well to a pointer and
    // to a colour and does not compile, so black must be given as a COLORREF value.
    int Add(CBitmap* pbmImage, CBitmap* pbmMask);
    int Add(CBitmap* pbmImage, COLORREF crMask);
    BOOL Remove(int i) { return ImageList_Remove(m_hImageList, i); }
    int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
    BOOL GetImageInfo(int i, IMAGEINFO* info) const { return ImageList_GetImageInfo(m_hImageList, i, info); }
    BOOL Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle);
    // Each call makes a new icon, so a caller that extracts one per repaint must also destroy one
    // per repaint.
    HICON ExtractIcon(int nImage) { return ImageList_GetIcon(m_hImageList, nImage, ILD_NORMAL); }
    BOOL DrawIndirect(CDC* pDC, int nImage, POINT pt, SIZE sz, POINT ptOrigin, UINT fStyle = ILD_NORMAL,
        DWORD dwRop = SRCCOPY, COLORREF rgbBack = CLR_DEFAULT, COLORREF rgbFore = CLR_DEFAULT);
    // A temporary object for a list this program did not wrap (lives until the next idle time).
    static CImageList* FromHandle(HIMAGELIST h);
};

// ---- Header control --------------------------------------------------------------------------

#define WC_HEADER "SysHeader32"

// HDS_HORZ is zero, so it is no testable bit; a header has it by default.
#define HDS_HORZ 0x0000
#define HDS_BUTTONS 0x0002
#define HDS_HOTTRACK 0x0004
#define HDS_HIDDEN 0x0008
#define HDS_DRAGDROP 0x0040
#define HDS_FULLDRAG 0x0080

// The bits say which fields of HDITEM count. Width and height share one bit because they share one
// field, cxy.
#define HDI_WIDTH 0x0001
#define HDI_HEIGHT HDI_WIDTH
#define HDI_TEXT 0x0002
#define HDI_FORMAT 0x0004
#define HDI_LPARAM 0x0008
#define HDI_BITMAP 0x0010
#define HDI_IMAGE 0x0020
#define HDI_DI_SETITEM 0x0040
#define HDI_ORDER 0x0080

// The lowest two bits form one number for the alignment, so mask before comparing: 0x4002 &
// HDF_JUSTIFYMASK is 2, HDF_CENTER. HDF_LEFT is 0 and cannot be tested with &. The higher values
// are separate flags and may be combined.
#define HDF_LEFT 0x0000
#define HDF_RIGHT 0x0001
#define HDF_CENTER 0x0002
#define HDF_JUSTIFYMASK 0x0003
#define HDF_RTLREADING 0x0004
#define HDF_IMAGE 0x0800
#define HDF_BITMAP_ON_RIGHT 0x1000
#define HDF_BITMAP 0x2000
#define HDF_STRING 0x4000
#define HDF_OWNERDRAW 0x8000

#define HHT_NOWHERE 0x0001
#define HHT_ONHEADER 0x0002
#define HHT_ONDIVIDER 0x0004
#define HHT_ONDIVOPEN 0x0008
#define HHT_ABOVE 0x0100
#define HHT_BELOW 0x0200
#define HHT_TORIGHT 0x0400
#define HHT_TOLEFT 0x0800

// Messages are offsets from this base, so HDM_INSERTITEMA is 0x1201 and HDM_INSERTITEMW is 0x120A.
// The names without a suffix stand for the A forms, which take an HDITEMA.
#define HDM_FIRST 0x1200
#define HDM_GETITEMCOUNT (HDM_FIRST + 0)
#define HDM_INSERTITEMA (HDM_FIRST + 1)
#define HDM_DELETEITEM (HDM_FIRST + 2)
#define HDM_GETITEMA (HDM_FIRST + 3)
#define HDM_SETITEMA (HDM_FIRST + 4)
#define HDM_LAYOUT (HDM_FIRST + 5)
#define HDM_HITTEST (HDM_FIRST + 6)
#define HDM_GETITEMRECT (HDM_FIRST + 7)
#define HDM_SETIMAGELIST (HDM_FIRST + 8)
#define HDM_GETIMAGELIST (HDM_FIRST + 9)
#define HDM_INSERTITEMW (HDM_FIRST + 10)
#define HDM_GETITEMW (HDM_FIRST + 11)
#define HDM_SETITEMW (HDM_FIRST + 12)
#define HDM_ORDERTOINDEX (HDM_FIRST + 15)
#define HDM_CREATEDRAGIMAGE (HDM_FIRST + 16)
#define HDM_GETORDERARRAY (HDM_FIRST + 17)
#define HDM_SETORDERARRAY (HDM_FIRST + 18)
#define HDM_SETHOTDIVIDER (HDM_FIRST + 19)
#define HDM_INSERTITEM HDM_INSERTITEMA
#define HDM_GETITEM HDM_GETITEMA
#define HDM_SETITEM HDM_SETITEMA

// Counted down from HDN_FIRST, so HDN_ITEMCLICKA is -302 when read as a signed int.
#define HDN_ITEMCHANGINGA (HDN_FIRST - 0)
#define HDN_ITEMCHANGEDA (HDN_FIRST - 1)
#define HDN_ITEMCLICKA (HDN_FIRST - 2)
#define HDN_ITEMDBLCLICKA (HDN_FIRST - 3)
#define HDN_DIVIDERDBLCLICKA (HDN_FIRST - 5)
#define HDN_BEGINTRACKA (HDN_FIRST - 6)
#define HDN_ENDTRACKA (HDN_FIRST - 7)
#define HDN_TRACKA (HDN_FIRST - 8)
#define HDN_BEGINDRAG (HDN_FIRST - 10)
#define HDN_ENDDRAG (HDN_FIRST - 11)
#define HDN_ITEMCHANGED HDN_ITEMCHANGEDA
#define HDN_ITEMCLICK HDN_ITEMCLICKA
#define HDN_DIVIDERDBLCLICK HDN_DIVIDERDBLCLICKA

// Only fields whose bit is set in mask are meant to be used. For reading text, pszText must point
// to the caller's buffer and cchTextMax must give its size.
typedef struct _HD_ITEMA {
    UINT mask;
    int cxy;
    LPSTR pszText;
    HBITMAP hbm;
    int cchTextMax;
    int fmt;
    LPARAM lParam;
    int iImage;
    int iOrder;
} HDITEMA, HDITEM, *LPHDITEM;

// The fields stand in the same order as in HDITEMA and only the text type differs. cchTextMax
// therefore counts WCHARs here, not bytes.
typedef struct _HD_ITEMW {
    UINT mask;
    int cxy;
    WCHAR* pszText;
    HBITMAP hbm;
    int cchTextMax;
    int fmt;
    LPARAM lParam;
    int iImage;
    int iOrder;
} HDITEMW;

// The caller supplies both targets: prc holds the space available, and pwpos receives the place
// the header should take in it.
typedef struct _HD_LAYOUT {
    RECT* prc;
    WINDOWPOS* pwpos;
} HDLAYOUT, *LPHDLAYOUT;

// The caller fills pt; flags and iItem carry the answer.
typedef struct _HD_HITTESTINFO {
    POINT pt;
    UINT flags;
    int iItem;
} HDHITTESTINFO, *LPHDHITTESTINFO;

typedef struct tagNMHEADERA {
    // Must stay the first member: WM_NOTIFY passes an NMHDR pointer, which the receiver casts to
    // this record after checking the code.
    NMHDR hdr;
    int iItem;
    int iButton;
    HDITEMA* pitem;
} NMHEADER, *LPNMHEADER;

// Holds no header data of its own: each accessor turns into a message to the window, so the
// control stays the one source of truth. Pointers travel inside LPARAM and must remain valid until
// SendMessage returns.
class CHeaderCtrl : public CWnd {
    DECLARE_DYNAMIC(CHeaderCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetItemCount() const { return static_cast<int>(SendMessage(HDM_GETITEMCOUNT)); }
    int InsertItem(int nPos, HDITEM* item)
    {
        return static_cast<int>(SendMessage(HDM_INSERTITEM, static_cast<WPARAM>(nPos), reinterpret_cast<LPARAM>(item)));
    }
    BOOL DeleteItem(int nPos) { return static_cast<BOOL>(SendMessage(HDM_DELETEITEM, static_cast<WPARAM>(nPos))); }
    BOOL GetItem(int nPos, HDITEM* item) const
    {
        return static_cast<BOOL>(SendMessage(HDM_GETITEM, static_cast<WPARAM>(nPos), reinterpret_cast<LPARAM>(item)));
    }
    BOOL SetItem(int nPos, HDITEM* item)
    {
        return static_cast<BOOL>(SendMessage(HDM_SETITEM, static_cast<WPARAM>(nPos), reinterpret_cast<LPARAM>(item)));
    }
    BOOL Layout(HDLAYOUT* layout)
    {
        return static_cast<BOOL>(SendMessage(HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(layout)));
    }
    int HitTest(HDHITTESTINFO* info)
    {
        return static_cast<int>(SendMessage(HDM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
    BOOL GetItemRect(int nIndex, LPRECT rc) const
    {
        return static_cast<BOOL>(
            SendMessage(HDM_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(rc)));
    }
    // Only the handle goes to the header, while CImageList's destructor deletes the list. The
    // wrapper must therefore live as long as the header uses its images.
    CImageList* SetImageList(CImageList* list);
    CImageList* GetImageList() const
    {
        return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(HDM_GETIMAGELIST)));
    }
    int OrderToIndex(int nOrder) const
    {
        return static_cast<int>(SendMessage(HDM_ORDERTOINDEX, static_cast<WPARAM>(nOrder)));
    }
    // iCount tells the control how many ints piArray has room for, so it must not exceed the real
    // length.
    BOOL GetOrderArray(LPINT piArray, int iCount) const
    {
        return static_cast<BOOL>(
            SendMessage(HDM_GETORDERARRAY, static_cast<WPARAM>(iCount), reinterpret_cast<LPARAM>(piArray)));
    }
    BOOL SetOrderArray(int iCount, LPINT piArray)
    {
        return static_cast<BOOL>(
            SendMessage(HDM_SETORDERARRAY, static_cast<WPARAM>(iCount), reinterpret_cast<LPARAM>(piArray)));
    }
    // WPARAM tells the two overloads apart: TRUE means LPARAM holds a packed point, FALSE an item
    // index. Packing keeps 16 bits of each coordinate.
    int SetHotDivider(CPoint pt)
    {
        return static_cast<int>(SendMessage(HDM_SETHOTDIVIDER, TRUE, MAKELPARAM(pt.x, pt.y)));
    }
    int SetHotDivider(int nIndex) { return static_cast<int>(SendMessage(HDM_SETHOTDIVIDER, FALSE, nIndex)); }
    // Called for items of HDF_OWNERDRAW when the header is subclassed; draws nothing here.
    virtual void DrawItem(LPDRAWITEMSTRUCT) { }
};

// ---- Up-down control -----------------------------------------------------------------------

#define UPDOWN_CLASS "msctls_updown32"

// Separate bits that may be combined, as in UDS_SETBUDDYINT | UDS_ALIGNRIGHT, which is 0x0006.
#define UDS_WRAP 0x0001
#define UDS_SETBUDDYINT 0x0002
#define UDS_ALIGNRIGHT 0x0004
#define UDS_ALIGNLEFT 0x0008
#define UDS_AUTOBUDDY 0x0010
#define UDS_ARROWKEYS 0x0020
#define UDS_HORZ 0x0040
#define UDS_NOTHOUSANDS 0x0080

// The plain range and position messages pack 16-bit values; those ending in 32 carry full ints.
#define UDM_SETRANGE (WM_USER + 101)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDM_SETPOS32 (WM_USER + 113)
#define UDM_GETPOS32 (WM_USER + 114)

#define UDN_DELTAPOS (UDN_FIRST - 1)

// Describes a step about to be made: iPos is the present position and iDelta the proposed change,
// so 5 and 1 announce a move to 6.
typedef struct _NM_UPDOWN {
    NMHDR hdr;
    int iPos;
    int iDelta;
} NMUPDOWN, *LPNMUPDOWN;

class CSpinButtonCtrl : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // The upper bound goes in the low word and the lower one in the high word: SetRange(1, 10)
    // sends 0x0001000A.
    void SetRange(short lower, short upper) { SendMessage(UDM_SETRANGE, 0, MAKELPARAM(upper, lower)); }
    // Each bound has a parameter to itself, so nothing is cut to 16 bits.
    void SetRange32(int lower, int upper) { SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
    // Still packed; by convention the words are ordered as in SetRange, so LOWORD gives the upper
    // bound and HIWORD the lower.
    DWORD GetRange() const { return static_cast<DWORD>(SendMessage(UDM_GETRANGE)); }
    void GetRange32(int& lower, int& upper) const
    {
        SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
    }
    // Only the low 16 bits of pos survive the packing: 70000 would arrive as 4464. Use SetPos32
    // beyond the range of a short.
    int SetPos(int pos) { return static_cast<int>(SendMessage(UDM_SETPOS, 0, MAKELPARAM(pos, 0))); }
    int GetPos() const { return static_cast<int>(SendMessage(UDM_GETPOS)); }
    int SetPos32(int pos) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, pos)); }
    // The error flag goes through the pointer, leaving the whole result for the position; null
    // means the caller does not ask for it.
    int GetPos32(BOOL* error = nullptr) const
    {
        return static_cast<int>(SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(error)));
    }
    // A null buddy sends a null handle. The result is the window handle the control answers with,
    // wrapped by FromHandle.
    CWnd* SetBuddy(CWnd* buddy)
    {
        return CWnd::FromHandle(reinterpret_cast<HWND>(
            SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy ? buddy->m_hWnd : nullptr))));
    }
    CWnd* GetBuddy() const { return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY))); }
};

// ---- Tab control ---------------------------------------------------------------------------

#define WC_TABCONTROL "SysTabControl32"

// TCS_BOTTOM and TCS_RIGHT share a bit, and TCS_VERTICAL tells which is meant. TCS_TABS and
// TCS_SINGLELINE are zero: they hold when TCS_BUTTONS and TCS_MULTILINE are absent.
#define TCS_SCROLLOPPOSITE 0x0001
#define TCS_BOTTOM 0x0002
#define TCS_RIGHT 0x0002
#define TCS_FORCEICONLEFT 0x0010
#define TCS_FORCELABELLEFT 0x0020
#define TCS_HOTTRACK 0x0040
#define TCS_VERTICAL 0x0080
#define TCS_TABS 0x0000
#define TCS_BUTTONS 0x0100
#define TCS_SINGLELINE 0x0000
#define TCS_MULTILINE 0x0200
#define TCS_FIXEDWIDTH 0x0400
#define TCS_FOCUSNEVER 0x8000
#define TCS_OWNERDRAWFIXED 0x2000

// Set in TCITEM's mask to say which fields count; TCIF_TEXT | TCIF_PARAM is 0x0009.
#define TCIF_TEXT 0x0001
#define TCIF_IMAGE 0x0002
#define TCIF_PARAM 0x0008
#define TCIF_STATE 0x0010

// The base plus a decimal offset: TCM_ADJUSTRECT is 0x1328, as 40 is 0x28.
#define TCM_FIRST 0x1300
#define TCM_GETIMAGELIST (TCM_FIRST + 2)
#define TCM_SETIMAGELIST (TCM_FIRST + 3)
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_GETITEMA (TCM_FIRST + 5)
#define TCM_SETITEMA (TCM_FIRST + 6)
#define TCM_INSERTITEMA (TCM_FIRST + 7)
#define TCM_DELETEITEM (TCM_FIRST + 8)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_HITTEST (TCM_FIRST + 13)
#define TCM_ADJUSTRECT (TCM_FIRST + 40)
#define TCM_SETITEMSIZE (TCM_FIRST + 41)
#define TCM_GETCURFOCUS (TCM_FIRST + 47)
#define TCM_SETCURFOCUS (TCM_FIRST + 48)
#define TCM_INSERTITEM TCM_INSERTITEMA
#define TCM_GETITEM TCM_GETITEMA
#define TCM_SETITEM TCM_SETITEMA

#define TCN_KEYDOWN (TCN_FIRST - 0)
#define TCN_SELCHANGE (TCN_FIRST - 1)
#define TCN_SELCHANGING (TCN_FIRST - 2)

#define TCHT_NOWHERE 0x0001
#define TCHT_ONITEMICON 0x0002
#define TCHT_ONITEMLABEL 0x0004
// A mask of two bits, 0x0006. Test it with &, because a hit on just the icon or just the label has
// one of them.
#define TCHT_ONITEM (TCHT_ONITEMICON | TCHT_ONITEMLABEL)

// dwStateMask selects the bits of dwState that are meant, so single state bits can be changed
// without knowing the others.
typedef struct tagTCITEMA {
    UINT mask;
    DWORD dwState;
    DWORD dwStateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
} TCITEMA, TCITEM, TC_ITEM, *LPTCITEM;

// Unlike HDHITTESTINFO it has no index field; the tab's index is the result of the message.
typedef struct tagTCHITTESTINFO {
    POINT pt;
    UINT flags;
} TCHITTESTINFO, *LPTCHITTESTINFO;

class CTabCtrl : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
    // Any item fields can be given here, chosen by mask; the text overload fills such a record and
    // calls this one. A bare nullptr as second argument fits both overloads and does not compile.
    LONG InsertItem(int nItem, TCITEM* item)
    {
        return static_cast<LONG>(
            SendMessage(TCM_INSERTITEM, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(item)));
    }
    LONG InsertItem(int nItem, LPCSTR text);
    BOOL DeleteItem(int nItem) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(nItem))); }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
    BOOL GetItem(int nItem, TCITEM* item) const
    {
        return static_cast<BOOL>(SendMessage(TCM_GETITEM, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(item)));
    }
    BOOL SetItem(int nItem, TCITEM* item)
    {
        return static_cast<BOOL>(SendMessage(TCM_SETITEM, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(item)));
    }
    // By Win32 convention -1 means that no tab is selected, so check before using the result as an
    // index.
    int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
    int SetCurSel(int nItem) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(nItem))); }
    BOOL GetItemRect(int nItem, LPRECT rc) const
    {
        return static_cast<BOOL>(
            SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(rc)));
    }
    // Changes rc in place. With bLarger TRUE it goes from the display area to the whole control's
    // rectangle, with FALSE the other way.
    void AdjustRect(BOOL bLarger, LPRECT rc) { SendMessage(TCM_ADJUSTRECT, bLarger, reinterpret_cast<LPARAM>(rc)); }
    int HitTest(TCHITTESTINFO* info) const
    {
        return static_cast<int>(SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
};

// ---- Tool tips -----------------------------------------------------------------------------

#define TOOLTIPS_CLASS "tooltips_class32"

// With TTF_IDISHWND the tool's uId is a window handle; without it, uId is a plain number.
#define TTF_IDISHWND 0x0001
#define TTF_CENTERTIP 0x0002
#define TTF_SUBCLASS 0x0010
#define TTF_TRANSPARENT 0x0100

// Sent by owners that size a system tip; tips of our own take it as a number only.
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
// The A and W requests have different codes, -520 and -530 as signed ints, because their records
// differ in layout. A handler must cast to the record that matches the code.
#define TTN_NEEDTEXTA (TTN_FIRST - 0)
#define TTN_NEEDTEXTW (TTN_FIRST - 10)
#define TTN_SHOW (TTN_FIRST - 1)
#define TTN_POP (TTN_FIRST - 2)
#define TTN_NEEDTEXT TTN_NEEDTEXTA
#define TTN_GETDISPINFOA TTN_NEEDTEXTA
#define TTN_GETDISPINFOW TTN_NEEDTEXTW

// A marker, not an address: it means the text is to be asked for with TTN_NEEDTEXT. Compare a text
// pointer with it before reading through it.
#define LPSTR_TEXTCALLBACKA ((LPSTR)-1L)
#define LPSTR_TEXTCALLBACK LPSTR_TEXTCALLBACKA

struct tagTOOLINFOA {
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;
    // As wide as a pointer, since it may hold an HWND.
    UINT_PTR uId;
    RECT rect;
    HINSTANCE hinst;
    LPSTR lpszText;
    LPARAM lParam;
};
typedef tagTOOLINFOA TOOLINFOA, *LPTOOLINFOA;

// The answer to a text request: the handler either copies the text into szText, at most 79
// characters and the terminating zero, or points lpszText at text of its own, which must outlive
// the handler.
typedef struct tagNMTTDISPINFOA {
    NMHDR hdr;
    LPSTR lpszText;
    char szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
} NMTTDISPINFOA, TOOLTIPTEXTA, *LPNMTTDISPINFOA;

// szText holds 80 WCHARs here, so the fields after it lie at other offsets than in the A record.
typedef struct tagNMTTDISPINFOW {
    NMHDR hdr;
    WCHAR* lpszText;
    WCHAR szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
} NMTTDISPINFOW, TOOLTIPTEXTW, *LPNMTTDISPINFOW;
typedef NMTTDISPINFOA NMTTDISPINFO;
typedef TOOLTIPTEXTA TOOLTIPTEXT;

namespace host::user {
// The tip window the class library shows for tool-tip windows (null while none is made) and
// the text it shows; for tests.
HWND ToolTipWindow();
bool ToolTipShown(std::string* text);
// The class library's window procedure hands every message here first.
void FilterToolTipMessage(CWnd* wnd, UINT msg, WPARAM wp, LPARAM lp);
// RegisterCommonControls already calls this inside its call_once, so callers should use that
// function instead.
void RegisterToolTipClass();
} // namespace host::user

// ---- List view ---------------------------------------------------------------------------

#define LVM_FIRST 0x1000
// Message numbers for talking to a list view; LVM_GETITEMTEXTA, for example, is 0x102D.
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_FINDITEMA (LVM_FIRST + 13)
#define LVM_GETITEMTEXTA (LVM_FIRST + 45)
#define LVM_SETITEMTEXTA (LVM_FIRST + 46)
#define LVM_FINDITEM LVM_FINDITEMA
#define LVM_GETITEMTEXT LVM_GETITEMTEXTA
#define LVM_SETITEMTEXT LVM_SETITEMTEXTA
// Choose what a search compares: LVFI_PARAM uses lParam, LVFI_STRING uses psz, and LVFI_PARTIAL
// accepts items that begin with psz.
#define LVFI_PARAM 0x0001
#define LVFI_STRING 0x0002
#define LVFI_PARTIAL 0x0008
#define LVFI_WRAP 0x0020
#define LVIF_TEXT 0x0001

// iItem and iSubItem name the cell. When text is read, pszText is the caller's buffer and
// cchTextMax its size.
struct LVITEM {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};

// The flags decide which of the other fields are read, so a search by lParam can leave psz unset.
struct LVFINDINFO {
    UINT flags;
    LPCSTR psz;
    LPARAM lParam;
    POINT pt;
    UINT vkDirection;
};
