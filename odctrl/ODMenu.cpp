#include "odctrl/ODMenu.h"

CODMenu::CODMenu(BOOL autoDelete)
    : m_bAutoDelete(autoDelete)
    , m_pOwner(nullptr)
    , m_pNotify(nullptr)
{
}

CODMenu::~CODMenu() = default;

BOOL CODMenu::Popup(CWnd* parent, int columns, BOOL topMost)
{
    (void)topMost;
    if (columns < 0)
        return FALSE;
    m_vColumns.assign(static_cast<size_t>(columns), {});
    m_pOwner = parent;
    return TRUE;
}

int CODMenu::AddItem(const CString& text, UINT id, const CString& tip, BOOL commandAlways, int column)
{
    (void)commandAlways;
    if (column < 0 || column >= GetColumnCount())
        return 0;
    auto& entries = m_vColumns[static_cast<size_t>(column)];
    if (text.IsEmpty())
        entries.push_back(Entry { CString(), 0, CString() });
    else
        entries.push_back(Entry { text, id, tip });
    return static_cast<int>(entries.size()) - 1;
}

CWnd* CODMenu::Track(UINT flags, int x, int y, CWnd* notify)
{
    (void)flags;
    (void)x;
    (void)y;
    m_pNotify = notify;
    return nullptr;
}

int CODMenu::GetEntryCount(int column) const
{
    if (column < 0 || column >= GetColumnCount())
        return 0;
    return static_cast<int>(m_vColumns[static_cast<size_t>(column)].size());
}

BOOL CODMenu::GetEntry(int column, int index, CString* text, UINT* id) const
{
    if (index < 0 || index >= GetEntryCount(column))
        return FALSE;
    const Entry& e = m_vColumns[static_cast<size_t>(column)][static_cast<size_t>(index)];
    if (text)
        *text = e.strText;
    if (id)
        *id = e.nId;
    return TRUE;
}
