// The library's self-drawn report list: a header of columns, rows of cells (text, image, overlay,
// check box, text colour) kept as one text per row, an optional tree of rows, an entry row under
// the header, a virtual mode in which the owner answers for the rows on demand, and notifications
// to the parent with codes of its own.
#pragma once

#include "host/gdi/palette.h"
#include "host/user/afxwin.h"
#include "host/user/dialog.h"
#include "odctrl/ODHeaderCtrl.h"

#include <list>
#include <string>
#include <unordered_map>
#include <vector>

class CDib16;
class CDibImageList;
class CODColumnListBox;

// Style bits of the list's own style word (the low word; the high word is the window style).
constexpr DWORD ODLS_SINGLESEL = 0x0001;
constexpr DWORD ODLS_SHOWSELALWAYS = 0x0002;
constexpr DWORD ODLS_KEEPCELLCOLOURS = 0x0004;
constexpr DWORD ODLS_ALTROWS = 0x0008;
constexpr DWORD ODLS_HGRID = 0x0010;
constexpr DWORD ODLS_VGRID = 0x0020;
constexpr DWORD ODLS_NOHEADER = 0x0040;
constexpr DWORD ODLS_NOSORT = 0x0080;
constexpr DWORD ODLS_DRAGREMOVE = 0x0100;
constexpr DWORD ODLS_ENTRYROW = 0x0200;
constexpr DWORD ODLS_OWNERDRAWCELLS = 0x0400;
constexpr DWORD ODLS_VIRTUAL = 0x0800;
constexpr DWORD ODLS_CELLFOCUS = 0x1000;
constexpr DWORD ODLS_HOVERLABEL = 0x2000;
constexpr DWORD ODLS_TREE = 0xC000;
constexpr DWORD ODLS_TREELINES = 0x8000;

// Row state bits.
constexpr UINT ODLIS_FOCUSED = 0x01;
constexpr UINT ODLIS_SELECTED = 0x02;
constexpr UINT ODLIS_BOLD = 0x04;
constexpr UINT ODLIS_READONLY = 0x08;
constexpr UINT ODLIS_OWNERDRAW = 0x10;
constexpr UINT ODLIS_COLLAPSED = 0x20;
constexpr UINT ODLIS_EXPANDED = 0x40;
constexpr UINT ODLIS_DIMMED = 0x80;
constexpr UINT ODLIS_DIMMED2 = 0x100;
// The bits only the list itself changes.
constexpr UINT ODLIS_OWNBITS = ODLIS_FOCUSED | ODLIS_SELECTED | ODLIS_COLLAPSED | ODLIS_EXPANDED;

// Item mask bits.
constexpr UINT ODLIF_TEXT = 0x01;
constexpr UINT ODLIF_TEXTCOLOR = 0x02;
constexpr UINT ODLIF_IMAGE = 0x04;
constexpr UINT ODLIF_STATEIMAGE = 0x08;
constexpr UINT ODLIF_BKCOLOR = 0x10;
constexpr UINT ODLIF_EXTRAHEIGHT = 0x20;
constexpr UINT ODLIF_STATE = 0x40;
constexpr UINT ODLIF_PARAM = 0x80;
constexpr UINT ODLIF_INDENT = 0x100;
constexpr UINT ODLIF_OVERLAY = 0x200;
constexpr UINT ODLIF_ALL = 0x3FF;

// Column format bits.
constexpr UINT ODLCF_LEFT = 0;
constexpr UINT ODLCF_RIGHT = 1;
constexpr UINT ODLCF_CENTER = 2;
constexpr UINT ODLCF_ALIGNMASK = 3;
constexpr UINT ODLCF_NOAUTOSIZE = 0x40000;
constexpr UINT ODLCF_IMAGESPACE = 0x1000000;
constexpr UINT ODLCF_STATESPACE = 0x2000000;
constexpr UINT ODLCF_NOFOCUS = 0x4000000;

// Insertion positions of rows and tree nodes; the root stands for the top level.
constexpr int ODLI_AFTER = 0;
constexpr int ODLI_FIRST = -0xFFFF;
constexpr int ODLI_LAST = -0xFFFE;
constexpr int ODLI_SORTED = -0xFFFD;
constexpr int ODLI_ROOT = -0x10000;

// Notification codes.
constexpr int ODLN_DRAWEXTRA = -2048;
constexpr int ODLN_CLICK = -2049;
constexpr int ODLN_DBLCLK = -2050;
constexpr int ODLN_STATECHANGING = -2051;
constexpr int ODLN_STATECHANGED = -2052;
constexpr int ODLN_COLUMNCLICK = -2053;
constexpr int ODLN_COLUMNCHANGED = -2054;
constexpr int ODLN_DELETEROW = -2055;
constexpr int ODLN_GETDISPINFO = -2056;
constexpr int ODLN_BEGINEDIT = -2057;
constexpr int ODLN_ENDEDIT = -2058;
constexpr int ODLN_KEYDOWN = -2059;
constexpr int ODLN_DIVIDERDBLCLK = -2060;
constexpr int ODLN_RCLICK = -2061;
constexpr int ODLN_BROWSE = -2062;
constexpr int ODLN_DRAWCELL = -2063;
constexpr int ODLN_EXPANDING = -2064;
constexpr int ODLN_EXPANDED = -2065;
constexpr int ODLN_HEADERRCLICK = -2066;
constexpr int ODLN_KILLFOCUS = -2067;

// The instance colours, in this order.
enum ODListColour {
    ODLC_BACKGROUND,
    ODLC_BKSELECTED,
    ODLC_BKSELECTEDNOFOCUS,
    ODLC_TEXT,
    ODLC_TEXTSELECTED,
    ODLC_TEXTSELECTEDNOFOCUS,
    ODLC_GRID,
    ODLC_3DFACE,
    ODLC_3DLIGHT,
    ODLC_3DSHADOW,
    ODLC_3DHILIGHT,
    ODLC_3DDKSHADOW,
    ODLC_TREELINE,
    ODLC_COUNT
};

struct ODListNode {
    ODListNode* parent = nullptr;
    ODListNode* firstChild = nullptr;
    ODListNode* nextSibling = nullptr;
    int row = -1;
    int spanColumn = -1;
    BOOL expanded = FALSE;
    int level = 0;
};

// One row: its cells as one text of fields "(image,overlay,kind,colour,length)text|", one per
// column id, and the row's own values.
struct ODListRow {
    std::string text;
    int bkColourIndex = -1;
    int extraHeight = 0;
    int indent = -1;
    UINT state = 0;
    LPARAM itemData = 0;
    ODListNode* node = nullptr;
};

struct ODListColumn {
    UINT format = 0;
    int width = 0;
    int minWidth = 0;
    int maxWidth = 0;
    int nReserved = 0;
    CString title;
};

struct ODListItem {
    UINT mask = 0;
    int row = 0;
    int column = 0;
    char* text = nullptr;
    int textMax = 0;
    int textColour = -1;
    int image = -1;
    int stateImage = -1;
    int bkColour = -1;
    int extraHeight = 0;
    int indent = -1;
    UINT state = 0;
    LPARAM itemData = 0;
    int overlay = -1;
};

struct ODListNotify {
    NMHDR hdr {};
    int key = 0;
    int x = 0;
    int y = 0;
    UINT flags = 0;
    ODListNode* node = nullptr;
    int row = 0;
    int column = 0;
    int value = 0;
    LPARAM itemData = 0;
};

// The column form: the header and the column id alone.
struct ODListColumnNotify {
    NMHDR hdr {};
    int column = 0;
};

struct ODListDispInfo {
    NMHDR hdr {};
    ODListItem item;
    char szText[256] {};
};

struct ODListEditInfo {
    NMHDR hdr {};
    int row = 0;
    int column = 0;
    int editorValue = 0;
    HWND editor = nullptr;
    RECT rect {};
    int key = 0;
    const char* text = nullptr;
    LPARAM itemData = 0;
};

struct ODListPaintInfo {
    NMHDR hdr {};
    int row = 0;
    UINT state = 0;
    HDC dc = nullptr;
    RECT rect {};
    LPARAM itemData = 0;
};

struct ODListCellPaint {
    NMHDR hdr {};
    ODListItem* item = nullptr;
    HDC dc = nullptr;
    RECT rect {};
};

// Hit flags.
constexpr UINT ODLHT_NOWHERE = 0x01;
constexpr UINT ODLHT_ONIMAGE = 0x02;
constexpr UINT ODLHT_ONSTATEIMAGE = 0x04;
constexpr UINT ODLHT_ONLABEL = 0x08;
constexpr UINT ODLHT_ONEXTRA = 0x10;
constexpr UINT ODLHT_ONBUTTON = 0x20;
constexpr UINT ODLHT_ONENTRYROW = 0x40;
constexpr UINT ODLHT_ABOVE = 0x100;
constexpr UINT ODLHT_BELOW = 0x200;
constexpr UINT ODLHT_TORIGHT = 0x400;
constexpr UINT ODLHT_TOLEFT = 0x800;

struct ODListHitInfo {
    POINT pt {};
    UINT flags = 0;
    ODListNode* node = nullptr;
    int row = -2;
    int column = -1;
    int displayRow = -2;
    int displayColumn = -1;
    RECT rect {};
};

// Search flags.
constexpr UINT ODLFI_TEXT = 0x01;
constexpr UINT ODLFI_PARTIAL = 0x02;
constexpr UINT ODLFI_IMAGE = 0x04;
constexpr UINT ODLFI_STATEIMAGE = 0x08;
constexpr UINT ODLFI_PARAM = 0x10;
constexpr UINT ODLFI_WRAP = 0x100;
constexpr UINT ODLFI_BACKWARD = 0x200;

struct ODListFindInfo {
    UINT flags = 0;
    const char* text = nullptr;
    int image = -1;
    int stateImage = -1;
    LPARAM itemData = 0;
};

// The owner's comparison of two cells (rowA, columnA, rowB, columnB, data).
typedef int(CALLBACK* ODListCompareFunc)(int, int, int, int, LPARAM);

// The list's header: the owner-draw header with the list's column limits and its right click.
class CODListHeader : public CODHeaderCtrl {
    DECLARE_MESSAGE_MAP()
public:
    CODListHeader() = default;
    ~CODListHeader() override = default;
    // The minimum and maximum width of a header item.
    BOOL SetColumnWidths(int item, int minWidth, int maxWidth);

protected:
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
};

class CODListCtrl : public CWnd {
    DECLARE_DYNCREATE(CODListCtrl)
    DECLARE_MESSAGE_MAP()
public:
    CODListCtrl();
    ~CODListCtrl() override;
    static CODListCtrl* CreateObject() { return new CODListCtrl; }

    // Creates the window of class "ODListCtrl" and finishes it; the style's low word holds the
    // list's own bits.
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    virtual BOOL Initialize();

    // Skin: section "ODListCtrl" into the class-wide values, and those into this list.
    static void LoadTheme();
    void ApplyTheme();
    static COLORREF s_aThemeColours[ODLC_COUNT];
    static int s_nBkImageID;
    static int s_nTopLeftImageID;
    static int s_nTopImageID;
    static int s_nLeftImageID;

    // Model.
    DWORD GetStyle() const;
    CODListHeader* GetHeaderCtrl();
    int GetItemCount() const;
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    BOOL GetItem(ODListItem* item);
    BOOL SetItem(const ODListItem* item, BOOL updateScroll = TRUE);
    int GetItemText(int row, int column, char* buffer, int size);
    CString GetItemText(int row, int column);
    BOOL SetItemText(int row, int column, const char* text);
    BOOL HasColumn(int column);
    int FindColumn(int column);
    int GetColumnId(int displayColumn);
    BOOL GetColumn(int column, ODListColumn* out) const;
    int DisplayToRow(int displayRow) const;
    int RowToDisplay(int row);
    UINT GetRowState(int displayRow);
    void SetRowState(int displayRow, UINT state, UINT mask);
    int GetFocusCell(int* column) const;
    BOOL SetFocusCell(int displayRow, int displayColumn);
    CDibImageList* GetImageList() const { return m_pImageList; }
    CDibImageList* GetStateImageList() const { return m_pStateImageList; }
    BOOL SetBkImage(HBITMAP bitmap);
    void SetBorderImages(BOOL bDelete, HBITMAP topLeft, HBITMAP left, HBITMAP top);
    // Selection bookkeeping by row index: the selected bit also enters or leaves the selection.
    void SetItemState(int row, UINT state, UINT mask);
    UINT GetItemState(int row);
    const std::list<int>& GetSelection() const { return m_selection; }
    ODListNode* GetNode(int row);
    int GetNodeRow(const ODListNode* node) const { return node ? node->row : -1; }
    ODListNode* GetNextNode(ODListNode* node, int relation);
    BOOL HasChildren(const ODListNode* node) const { return node && node->firstChild; }
    // 0 collapse, 1 expand, 2 toggle.
    BOOL Expand(ODListNode* node, int action);
    BOOL DeleteAllItems();

    // Input, selection and editing.
    int HitTest(ODListHitInfo* info);
    virtual BOOL SelectRange(int first, int last, BOOL select, BOOL keepOthers, BOOL toggle, BOOL notify);
    void ClearSelection();
    virtual BOOL BeginEdit(int displayRow, int displayColumn, int firstChar);
    virtual void EndEdit(BOOL save, ODListEditInfo* info);
    HWND GetEditWindow() const { return m_hEdit; }
    int GetAnchor() const { return m_nAnchor; }
    BOOL HasFocusFlag() const { return m_bHasFocus; }

    // Reorganising.
    int FindItem(const ODListFindInfo* info, int column, int start);
    BOOL SortItems(int column, BOOL ascending);
    virtual void SortRange(int column, int first, int last, BOOL ascending);
    virtual void SortChildren(int column, ODListNode* parent, BOOL ascending, BOOL recurse);
    BOOL DeleteColumn(int column);
    BOOL SetColumnWidth(int column, int width);
    BOOL MeasureCell(int row, int column, RECT* out, BOOL textOnly);
    // One row (a tree row goes with its node and branch) and one node with its branch.
    BOOL DeleteRow(int row);
    BOOL DeleteNode(ODListNode* node, BOOL childrenOnly = FALSE);
    // The cell rectangle of any displayed row.
    BOOL GetItemRect(int row, int column, RECT* rect, int code);

    // Filling the list.
    // Appends a column: its id is the next index, its empty field goes into every row and a header
    // item carries the id; -1 on failure.
    int InsertColumn(const char* title, int width, UINT format = ODLCF_LEFT, int minWidth = 0, int maxWidth = 0);
    // A flat row with cell `column` set to text (null: none), placed first, last, sorted by that
    // cell, or (ODLI_AFTER) after the row at display position `after`; the row index or -1.
    int InsertRow(const char* text, int position = ODLI_LAST, int after = -1, int column = 0, BOOL ascending = TRUE);
    // A tree row under parent (null: the top level), placed first, last, sorted, or after the
    // sibling `after`; the new node or null.
    ODListNode* InsertNode(ODListNode* parent, const char* text, int position = ODLI_LAST, ODListNode* after = nullptr,
        int column = 0, BOOL ascending = TRUE);
    void SetVirtualCount(int count);
    // The list takes the image lists (a previous one is deleted).
    void SetImageList(CDibImageList* list);
    void SetStateImageList(CDibImageList* list);
    // Entries of the colour table that rows and cells index.
    void SetColourTableEntry(int index, COLORREF colour);
    COLORREF GetColourTableEntry(int index) const;
    // A colour of the program's own, kept across theme changes.
    void SetColour(int which, COLORREF colour);
    COLORREF GetColour(int which) const;
    BOOL IsOwnColour(int which) const;
    void SetEmptyText(const char* text) { m_strEmptyText = text ? text : ""; }
    void SetTreeLines(BOOL on) { m_bTreeLines = on; }
    void SetNotifyMask(DWORD mask) { m_dwNotifyMask = mask; }
    void SetCompareFunction(ODListCompareFunc fn, LPARAM data);
    // The list of hidden columns refilled whenever the column order is re-read (null: none).
    void SetColumnChooser(CODColumnListBox* chooser) { m_pColumnChooser = chooser; }
    int GetRowHeight() const { return m_nRowHeight; }
    int GetTotalWidth() const { return m_nTotalWidth; }
    const RECT& GetItemsRect() const { return m_rcItems; }
    const RECT& GetHeaderRect() const { return m_rcHeader; }
    const RECT& GetEntryRowRect() const { return m_rcEntryRow; }
    void SetHasFocus(BOOL focus) { m_bHasFocus = focus; }

    // Layout and scrolling.
    void Layout(int cx, int cy);
    void UpdateScroll(int bar, int position);
    int GetScrollPosition(int bar, BOOL tracking);
    void SetScrollPosition(int bar, int position, BOOL redraw);
    int CountRowsFitting(BOOL wholeOnly, int* first, int* last, BOOL backward);
    BOOL EnsureVisible(int row, BOOL wholeOnly);
    void EnsureColumnVisible(int displayColumn);
    BOOL GetCellRect(int displayRow, int displayColumn, RECT* rect, int code);
    BOOL GetSubItemRect(int row, int column, RECT* rect, int code);
    void InvalidateRow(int a, int b, BOOL updateNow);
    void RedrawRow(int row, int row2);
    BOOL CreatePalette();
    void SyncColumnOrder();
    int SetScrollInfo(int bar, const SCROLLINFO* si, BOOL redraw);
    BOOL GetScrollInfo(int bar, SCROLLINFO* si, UINT mask);
    void ShowScrollBar(int bar, BOOL show);

    // Drawing.
    void DrawFrameRect(CDC* dc, const RECT* rect, int penStyle, COLORREF colour, int width);
    void DrawTreeLines(CDC* dc);

    virtual CString GetRowText(int row, char separator);
    virtual int DrawCell(CDC* dc, int left, int top, int right, int bottom, ODListItem* item);
    virtual int DrawItemImage(CDC* dc, int left, int top, int right, int bottom, ODListItem* item);
    virtual int DrawStateImage(CDC* dc, int left, int top, int right, int bottom, ODListItem* item);
    virtual int DrawLabel(CDC* dc, int left, int top, int right, int bottom, ODListItem* item);
    virtual BOOL DrawBackground(CDC* dc, int left, int top, int right, int bottom, COLORREF colour);
    virtual int CompareItems(int rowA, int columnA, int rowB, int columnB);
    virtual int CompareFetchedItems(const ODListItem* a, const ODListItem* b);
    virtual LRESULT Notify(NMHDR* record);
    virtual void ResetColours();
    virtual int ReadWheelScrollLines();
    virtual ODListRow* CacheLookup(int row);
    virtual ODListRow* CacheClaim(int row);
    virtual void CacheInvalidate(int row);
    virtual ODListRow* GetRowRecord(int row, int column, UINT mask);
    virtual void SetRowRecord(int row, const ODListRow* record);
    virtual BOOL RequestRowData(ODListRow* record, int row, int column, UINT mask);
    virtual void OnHoverLabel(ODListItem*) { }
    virtual void Paint(CDC* dc);
    virtual void DrawRow(CDC* dc, int left, int top, int right, int bottom, int clipLeft, int clipTop, int clipRight,
        int clipBottom, int displayRow, ODListRow* row, BOOL odd);
    virtual int DrawExpandButton(CDC* dc, int left, int top, int right, int bottom, BOOL expanded);

    // Switches with construction values.
    BOOL m_bSortScrollsFocus = FALSE;
    BOOL m_bDoubleBuffer = TRUE;
    BOOL m_bAutoRedraw = TRUE;
    BOOL m_bExtraHeight = TRUE;
    BOOL m_bKeepHorzBar = TRUE;
    BOOL m_bCacheEnabled = TRUE;
    int m_nTextMargin = 6;
    int m_nDefaultColumnWidth = 200;
    int m_nGridPenStyle = PS_SOLID;
    UINT m_nCheckStyle = 0x4000;
    int m_nImageDrawMode = 0;
    COLORREF m_crFocusFrame = 0;
    int m_nFocusFramePen = PS_DOT;
    int m_nWheelLines = 3;

    // The text of an empty row of n fields.
    static std::string EmptyRowText(int fields);
    // Field operations on a row text (field n counted from 0); 0 on failure.
    static BOOL ParseField(const std::string& text, int n, int* image, int* overlay, int* kind, int* colour,
        int* length, char* buffer, int size);
    static BOOL ReplaceField(std::string& text, int n, int image, int overlay, int kind, int colour, const char* cell);
    static BOOL InsertField(std::string& text, int n, int image, int overlay, int kind, int colour, const char* cell);
    static BOOL DeleteField(std::string& text, int n);

protected:
    void PreSubclassWindow() override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg LRESULT OnSetFont(WPARAM wParam, LPARAM lParam);
    afx_msg void OnNcCalcSize(BOOL calcValid, NCCALCSIZE_PARAMS* params);
    afx_msg void OnNcPaint();
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
    afx_msg void OnWindowPosChanging(WINDOWPOS* pos);
    afx_msg LRESULT OnQueryNewPalette(WPARAM, LPARAM);
    afx_msg LRESULT OnPaletteChanged(WPARAM wParam, LPARAM);
    afx_msg LRESULT OnSysColorChange(WPARAM wParam, LPARAM lParam);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg BOOL OnMouseWheel(UINT keys, short delta, CPoint point);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
    afx_msg UINT OnGetDlgCode() { return DLGC_WANTARROWS; }
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnKillFocus(CWnd* next);
    afx_msg LRESULT OnSettingChange(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFindItem(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetItemText(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetItemText(WPARAM wParam, LPARAM lParam);

    // The hit form of a notification.
    LRESULT NotifyHit(int code, UINT keys, const ODListHitInfo& hit);
    LRESULT NotifyItem(int code, int row, int column, int a, LPARAM b);
    BOOL OnHeaderNotify(NMHDR* nm, LRESULT* result);
    void EndOpenEdit()
    {
        if (m_hEdit)
            EndEdit(TRUE, nullptr);
    }
    void DeselectOutside(int lo, int hi, BOOL notify);
    BOOL ChangeSelected(int display, BOOL select, BOOL toggle, BOOL notify);
    void UnlinkNode(ODListNode* node);
    void DeleteNodeRows(ODListNode* node);
    void RemoveRowRecord(int row);
    // The first display column grows by m_nIndentExtra for the tree, and shrinks back.
    void WidenIndentColumn();
    void UndoIndentWidening();
    // Narrows a cell's rectangle to the part the code asks for (see GetSubItemRect).
    BOOL CellPartRect(int row, int column, int displayColumn, RECT* rect, int code);
    // Moves the focus by keys: Ctrl only the focus, Shift a range from the anchor, else one row.
    void KeyMove(int target, BOOL ctrl, BOOL shift);
    int ColumnWidth(int displayColumn);

    // Applies a font as WM_SETFONT does: the normal and bold fonts, row height and check-box size.
    void ApplyFont(HFONT font);
    void RebuildDisplayOrder();
    void AddNodeRows(ODListNode* node);
    void LinkNode(ODListNode* parent, int position, ODListNode* node, ODListNode* after, int column, BOOL ascending);
    void FreeNode(ODListNode* node);
    // A row record with one empty field per column; its index or -1.
    int AppendRow();
    int PageRows(int top);
    void RefitPage();
    CODListHeader* HeaderIfMade() { return m_header.m_hWnd ? &m_header : nullptr; }
    int HeaderItemOfColumn(int column);
    // The column a header item shows (its item data), or -1.
    int ColumnOfHeaderItem(int item);
    ODListColumn* Column(int column);
    void RepaintAll();
    void ReleaseHeaderImages();

    BOOL m_bCreatedByCreate = FALSE;
    DWORD m_dwStyle = 0;
    LOGFONT m_lfNormal {};
    LOGFONT m_lfBold {};
    HFONT m_hFontNormal = nullptr;
    HFONT m_hFontBold = nullptr;
    // The font handed to the header lives as long as the header.
    HFONT m_hHeaderFont = nullptr;
    CDibImageList* m_pImageList = nullptr;
    CDibImageList* m_pStateImageList = nullptr;
    int m_cxImage = 0;
    int m_cyImage = 0;
    int m_cxStateImage = 8;
    int m_cyStateImage = 8;
    COLORREF m_colours[ODLC_COUNT] {};
    BOOL m_bOwnColour[ODLC_COUNT] {};
    std::vector<COLORREF> m_colourTable;
    CPalette m_palette;
    COLORREF m_crImageMask = 0xFFFFFF;
    std::string m_strEmptyText;
    CString m_strSortFormat = "Sort by: %s";
    RECT m_rcHeaderLayout {};
    RECT m_rcHeader {};
    RECT m_rcEntryRow {};
    RECT m_rcItems {};
    int m_nRowHeight = 10;
    int m_nTotalWidth = 0;
    int m_nDisplayCount = 0;
    std::vector<ODListColumn> m_columns;
    std::vector<ODListRow> m_rows;
    ODListNode m_root;
    BOOL m_bEntryRowCached = FALSE;
    ODListRow m_entryRow;
    struct CacheSlot {
        int key = -2;
        ODListRow record;
    };
    std::vector<CacheSlot> m_cache;
    std::list<int> m_selection;
    BOOL m_bColumnsChanged = FALSE;
    std::vector<int> m_columnOrder;
    BOOL m_bHasFocus = FALSE;
    int m_nFocusRow = -1;
    int m_nFocusColumn = -1;
    int m_nAnchor = 0;
    std::vector<int> m_displayOrder;
    BOOL m_bIndentWidened = FALSE;
    BOOL m_bIndentStrip = FALSE;
    int m_nIndentExtra = 0;
    int m_nIndentColumnIndex = -1;
    BOOL m_bTypeToEdit = FALSE;
    BOOL m_bOrderMapDirty = FALSE;
    std::unordered_map<int, int> m_orderMap;
    int m_nEditRow = -2;
    int m_nEditColumn = -1;
    HWND m_hEdit = nullptr;
    ODListCompareFunc m_pfnCompare = nullptr;
    LPARAM m_compareData = 0;
    CODListHeader m_header;
    CODColumnListBox* m_pColumnChooser = nullptr;
    CDib16* m_pBkImage = nullptr;
    int m_cxBkImage = 0;
    int m_cyBkImage = 0;
    CDib16* m_pTopLeftImage = nullptr;
    CDib16* m_pLeftImage = nullptr;
    CDib16* m_pTopImage = nullptr;
    DWORD m_dwNotifyMask = 0xFFFFFFFF;
    BOOL m_bTreeLines = FALSE;
    CDC* m_pTreeLineDC = nullptr;
    COLORREF m_crTreeLine = 0;
    int m_nTreeLinePhase = 0;
    BOOL m_bInLayout = FALSE;

    friend void CALLBACK DottedPixelProc(int x, int y, LPARAM data);
};
