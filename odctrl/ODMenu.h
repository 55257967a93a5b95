// The library's popup menu as far as the edit's context menu needs it: columns of entries (a text,
// a command id and a tip; an empty text is a separator) built for an owner. This stand-in keeps the
// entries but has no window, so Track shows nothing and returns 0.
#pragma once

#include "host/user/afxwin.h"

#include <vector>

class CODMenu {
public:
    explicit CODMenu(BOOL autoDelete = FALSE);
    virtual ~CODMenu();
    CODMenu(const CODMenu&) = delete;
    CODMenu& operator=(const CODMenu&) = delete;

    // Drops the previous entries and starts again with that many empty columns; FALSE for a
    // negative count.
    BOOL Popup(CWnd* parent, int columns, BOOL topMost);
    // The entry's index in its column, or 0 (nothing added) for a column that does not exist.
    int AddItem(const CString& text, UINT id, const CString& tip, BOOL commandAlways, int column);
    // The window that had the focus before the menu took it; 0 while the menu has no window.
    CWnd* Track(UINT flags, int x, int y, CWnd* notify);

    int GetColumnCount() const { return static_cast<int>(m_vColumns.size()); }
    int GetEntryCount(int column) const;
    // FALSE for a position that does not exist; a separator has an empty text and id 0.
    BOOL GetEntry(int column, int index, CString* text, UINT* id) const;
    CWnd* GetOwner() const { return m_pOwner; }

private:
    struct Entry {
        CString strText;
        UINT nId;
        CString strTip;
    };
    BOOL m_bAutoDelete;
    CWnd* m_pOwner;
    CWnd* m_pNotify;
    std::vector<std::vector<Entry>> m_vColumns;
};
