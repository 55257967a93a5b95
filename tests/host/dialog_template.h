// Dialog templates built in code for the tests: a DLGTEMPLATEEX of 9-point 宋体 with controls
// given by class atom.
#pragma once

#include "host/user/dialog.h"

#include <string>
#include <vector>

namespace testing_host {

// The constructor writes the header with an item count of 0, and each Item call appends one
// control and updates that count in place. Item returns the builder, so calls can be chained. Take
// Data() after the last Item, because growth can move the bytes.
class TemplateBuilder {
public:
    TemplateBuilder(DWORD style, short cx, short cy)
    {
        W(1), W(0xFFFF), D(0), D(0), D(style | DS_SETFONT);
        m_countAt = m_v.size();
        W(0), W(0), W(0), W(static_cast<WORD>(cx)), W(static_cast<WORD>(cy));
        W(0), W(0), W(0); // no menu, the dialog class, no title
        W(9), W(400), m_v.push_back(0), m_v.push_back(134);
        for (char16_t c : std::u16string(u"宋体"))
            W(c);
        W(0);
    }
    TemplateBuilder& Item(WORD atom, DWORD style, short x, short y, short cx, short cy, DWORD id, const char16_t* text)
    {
        // The format wants each item on a 4-byte boundary, and the text before it may end on any
        // even offset.
        while (m_v.size() % 4)
            m_v.push_back(0);
        D(0), D(0), D(style | WS_CHILD | WS_VISIBLE), W(static_cast<WORD>(x)), W(static_cast<WORD>(y));
        W(static_cast<WORD>(cx)), W(static_cast<WORD>(cy)), D(id), W(0xFFFF), W(atom);
        for (const char16_t* p = text; *p; ++p)
            W(*p);
        W(0), W(0);
        ++m_count;
        // Only the low byte of the count is written, so a template can hold up to 255 items.
        m_v[m_countAt] = static_cast<BYTE>(m_count);
        return *this;
    }
    const BYTE* Data() const { return m_v.data(); }

private:
    void W(unsigned w)
    {
        m_v.push_back(static_cast<BYTE>(w));
        m_v.push_back(static_cast<BYTE>(w >> 8));
    }
    void D(unsigned d) { W(d & 0xFFFF), W(d >> 16); }
    std::vector<BYTE> m_v;
    size_t m_countAt = 0;
    int m_count = 0;
};

} // namespace testing_host
