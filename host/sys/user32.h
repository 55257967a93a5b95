// "User32.DLL", the system library the client looks up by name for calls older systems lack:
// built in with SetLayeredWindowAttributes (host/user/window.h).
#pragma once

namespace host {

// Makes the module known to LoadLibrary; later calls do nothing.
void RegisterUser32Module();

} // namespace host
