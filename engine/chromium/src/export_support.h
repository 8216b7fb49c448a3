// What every file of exported contract functions shares: the export's spelling, the
// fallback that keeps anything thrown inside from crossing into the program, and the
// view a handle names. Each export checks its arguments and makes one call into the
// engine or the view.
#pragma once

#include <memory>
#include <string>

#include "chromium_engine.h"
#include "dropped_work.h"
#include "page_view.h"
#include "services/text_codec.h"
#include "wke.h"

#ifdef _WIN32
#define WKE_EXPORT extern "C" __declspec(dllexport)
#else
#define WKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif
// Ends an exported function's try block: nothing thrown inside (a reply of an
// unexpected shape, memory running out) crosses into the program, which gets the
// function's empty value instead; the first such drop of each function is said.
#define WKE_FALLBACK(...)                                                                  \
  catch (...) {                                                                            \
    ::wkechromium::SayDropped(std::string("the call ") + __func__ + " (the program gets its empty value)"); \
    return __VA_ARGS__;                                                                    \
  }

namespace wkechromium {

inline std::shared_ptr<PageView> ViewOf(wkeWebView handle) { return ChromiumEngine::Instance().FindView(handle); }

}  // namespace wkechromium
