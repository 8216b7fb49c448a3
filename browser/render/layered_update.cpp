#include "render/layered_update.h"

#include "win/user.h"

void __attribute__((stdcall, force_align_arg_pointer)) LayeredPaintUpdated(wkeWebView, void* parameter, HDC engineDc,
                                                                            int, int, int, int) {
  HWND host = static_cast<HWND>(parameter);
  if (host == nullptr) return;
  RECT client{};
  GetClientRect(host, &client);
  HDC windowDc = GetDC(host);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  SIZE size{client.right - client.left, client.bottom - client.top};
  POINT source{0, 0};
  UpdateLayeredWindow(host, windowDc, nullptr, &size, engineDc, &source, 0, &blend, ULW_ALPHA);
  ReleaseDC(host, windowDc);
}
