/*
 * Registers a one-entry export table, so that SetLayeredWindowAttributes can be found by name.
 */
#include "host/sys/user32.h"

#include "host/sys/module.h"
#include "host/user/window.h"

#include <iterator>
#include <mutex>

namespace host {

namespace {

// Erases the signature; a caller must cast back to the exact type before calling.
template <class F> FARPROC Export(F* f) { return reinterpret_cast<FARPROC>(f); }

const BuiltinExport s_aExports[] = {
    { "SetLayeredWindowAttributes", Export(&::SetLayeredWindowAttributes) },
};

const BuiltinModule s_module = { "User32.DLL", s_aExports, std::size(s_aExports) };

} // namespace

void RegisterUser32Module()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] { RegisterBuiltinModule(&s_module); });
}

} // namespace host
