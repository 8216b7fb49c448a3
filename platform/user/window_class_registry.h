// The registered window classes.
#pragma once

#include <memory>

#include "user/window_table.h"

namespace platform {

// The class of that name (or atom), or none.
std::shared_ptr<WindowClass> FindWindowClass(LPCWSTR name);

}  // namespace platform
