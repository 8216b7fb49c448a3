// Text with GDI on Windows. A face the form asks for ("黑体" or "宋体", or none) is
// drawn with the first of its faces that the system has: the asked face, then the
// faces every Chinese Windows has (Microsoft YaHei, SimSun, SimHei), and last
// WenQuanYi Micro Hei and AR PL UMing CN, which Wine over Linux fonts has instead (its
// substitutes for the Windows names may lack the Chinese characters). Glyphs are drawn
// grey-scale antialiased, white on black, into a memory bitmap whose green channel is
// the coverage.
#include <windows.h>

#include <map>
#include <mutex>
#include <tuple>

#include "../text_renderer.h"
#include "services/text_codec.h"
#include "ui/form_description.h"

namespace ui {
namespace {

int CALLBACK NoteFaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool SystemHasFace(const std::wstring& face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(wanted.lfFaceName, face.c_str(), LF_FACESIZE);
  bool found = false;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(screen, &wanted, NoteFaceFound, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

// Each face under its Chinese and its English name: the system lists a face under the
// name of its own language.
const wchar_t* const kSongFaces[] = {L"宋体", L"SimSun", L"微软雅黑", L"Microsoft YaHei", L"黑体", L"SimHei",
                                      L"AR PL UMing CN", L"WenQuanYi Micro Hei"};
const wchar_t* const kHeiFaces[] = {L"黑体", L"SimHei", L"微软雅黑", L"Microsoft YaHei", L"宋体", L"SimSun",
                                     L"WenQuanYi Micro Hei", L"AR PL UMing CN"};

std::wstring FaceFor(const std::string& gbkFace) {
  bool song = services::GbkToUtf16(gbkFace) == u"宋体";
  for (const wchar_t* face : song ? kSongFaces : kHeiFaces)
    if (SystemHasFace(face)) return face;
  return song ? kSongFaces[0] : kHeiFaces[0];
}

// One memory device context with a font per face, size and weight, all under one lock:
// controls paint on the user-interface thread, but pictures may be drawn from any.
class GdiText {
 public:
  static GdiText& Get() {
    static GdiText* text = new GdiText;
    return *text;
  }

  std::mutex lock;

  HDC Select(const FontSpec& font) {
    int height = font.heightPx > 0 ? font.heightPx : 12;
    auto key = std::make_tuple(font.face, height, font.weight == FontWeight::Bold);
    HFONT& handle = fonts_[key];
    if (!handle) {
      std::wstring face = FaceFor(font.face);
      // A negative height asks for the character (em) height, as the Linux side draws it.
      handle = CreateFontW(-height, 0, 0, 0, font.weight == FontWeight::Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                           FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                           DEFAULT_PITCH, face.c_str());
    }
    SelectObject(dc_, handle);
    return dc_;
  }

 private:
  GdiText() : dc_(CreateCompatibleDC(nullptr)) {}
  HDC dc_;
  std::map<std::tuple<std::string, int, bool>, HFONT> fonts_;
};

const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

}  // namespace

TextMetrics MeasureFont(const FontSpec& font) {
  GdiText& text = GdiText::Get();
  std::lock_guard<std::mutex> hold(text.lock);
  TEXTMETRICW metrics{};
  GetTextMetricsW(text.Select(font), &metrics);
  return TextMetrics{metrics.tmAscent, metrics.tmHeight + metrics.tmExternalLeading};
}

int MeasureWidth(const std::u16string& value, const FontSpec& font) {
  if (value.empty()) return 0;
  GdiText& text = GdiText::Get();
  std::lock_guard<std::mutex> hold(text.lock);
  SIZE size{};
  GetTextExtentPoint32W(text.Select(font), Wide(value), static_cast<int>(value.size()), &size);
  return size.cx;
}

int RenderText(const std::u16string& value, const FontSpec& font, int left, int top, const CoverageSink& sink) {
  if (value.empty()) return 0;
  GdiText& text = GdiText::Get();
  std::lock_guard<std::mutex> hold(text.lock);
  HDC dc = text.Select(font);
  SIZE size{};
  GetTextExtentPoint32W(dc, Wide(value), static_cast<int>(value.size()), &size);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // Room on the right for overhanging glyphs (italic-like strokes, bold).
  int width = size.cx + metrics.tmMaxCharWidth;
  int height = metrics.tmHeight;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return size.cx;
  HGDIOBJ old = SelectObject(dc, bitmap);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(0, 0, 0));
  SetTextColor(dc, RGB(255, 255, 255));
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, nullptr, Wide(value), static_cast<UINT>(value.size()), nullptr);
  GdiFlush();
  const auto* pixels = static_cast<const uint32_t*>(bits);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int coverage = (pixels[static_cast<size_t>(y) * width + x] >> 8) & 0xFF;
      if (coverage) sink(left + x, top + y, coverage);
    }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  return size.cx;
}

}  // namespace ui
