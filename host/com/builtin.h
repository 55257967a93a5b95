// The factories of the control stand-ins that the class registry holds from the start.
#pragma once

#include "host/com/dispatch.h"

namespace host {

std::unique_ptr<IControlDispatch> MakeChatControl(const ControlCreateParams& params);
std::unique_ptr<IControlDispatch> MakeAvatarControl(const ControlCreateParams& params);
std::unique_ptr<IControlDispatch> MakeAdControl(const ControlCreateParams& params);
std::unique_ptr<IControlDispatch> MakeBrowserControl(const ControlCreateParams& params);

} // namespace host
