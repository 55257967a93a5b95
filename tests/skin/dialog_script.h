// A modal dialog driven from inside its own loop: a scripted subclass runs its steps one per
// posted message, and a dialog still open after the last step ends with kStuck instead of
// hanging the test.
#pragma once

#include "host/display/headless.h"
#include "host/user/dialog.h"

#include <functional>
#include <string>
#include <vector>

namespace dialog_test {

const int kStuck = 4321; // what a dialog still open after its script returns

template <class Base> class Scripted : public Base {
public:
    using Base::Base;
    std::vector<std::function<void(Scripted&)>> m_vSteps;
    size_t m_nNext = 0;
    std::vector<std::string> m_vCountdownTexts;

    BOOL OnInitDialog() override
    {
        BOOL r = Base::OnInitDialog();
        this->PostMessage(WM_APP);
        return r;
    }
    std::string Text(int id)
    {
        char buf[256] = {};
        ::GetDlgItemText(this->m_hWnd, id, buf, sizeof buf);
        return buf;
    }
    BOOL Visible(int id) { return ::IsWindowVisible(::GetDlgItem(this->m_hWnd, id)); }

protected:
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override
    {
        if (m != WM_APP)
            return Base::WindowProc(m, w, l);
        if (m_nNext < m_vSteps.size()) {
            auto step = m_vSteps[m_nNext++];
            step(*this);
            if (::IsWindow(this->m_hWnd))
                this->PostMessage(WM_APP);
        } else {
            this->EndDialog(kStuck);
        }
        return 0;
    }
};

// A key pressed and released, run through the dialog manager as the modal loop would.
inline void Key(HWND dlg, UINT vk)
{
    host::display::InjectKey(vk, true);
    host::display::InjectKey(vk, false);
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        if (!::IsWindow(dlg) || !::IsDialogMessage(dlg, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
}

} // namespace dialog_test
