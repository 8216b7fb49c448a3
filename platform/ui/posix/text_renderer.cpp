// FreeType faces, loaded once, and a cache of rendered glyphs. One lock guards the
// library: controls paint on the user-interface thread, but pictures may be drawn
// from any thread.
#include "../text_renderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "services/text_codec.h"
#include "ui/form_description.h"

namespace ui {
namespace {

// Fixed font file paths. A file that fails to open is logged to stderr and leaves its slot null.
constexpr const char* kHeiFontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr const char* kSongFontPath = "/usr/share/fonts/truetype/arphic/uming.ttc";
constexpr const char* kSongFamily = "AR PL UMing CN";

enum FaceSlot { kHei = 0, kSong = 1 };

// One rendered glyph: the bitmap's offset from the pen (left) and above the baseline (top), its
// size, the advance in whole pixels, and one coverage byte per pixel, row after row, width bytes
// each.
struct Glyph {
  int left = 0, top = 0, width = 0, rows = 0, advance = 0;
  std::vector<uint8_t> coverage;
};

// A single instance is created on the first Get. Callers hold lock around Select and GlyphFor,
// since both change the face's size or the cache.
class FontLibrary {
 public:
  static FontLibrary& Get() {
    static FontLibrary library;
    return library;
  }

  std::mutex lock;

  // Selects the face and size; false when the face is missing.
  FT_Face Select(const FontSpec& font) {
    FT_Face face = faces_[SlotFor(font.face)];
    // A missing requested face falls back to Hei, and null is returned only when both faces are
    // missing. A height of 0 or less renders at 12 pixels.
    if (!face) face = faces_[kHei];
    if (!face) return nullptr;
    int height = font.heightPx > 0 ? font.heightPx : 12;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(height));
    return face;
  }

  const Glyph& GlyphFor(const FontSpec& font, char32_t code) {
    // The key uses the slot actually in use, so a Song request that falls back to Hei shares Hei's
    // entries. It uses the raw heightPx, so 0 and 12 are cached apart though they render the same.
    int slot = faces_[SlotFor(font.face)] ? SlotFor(font.face) : kHei;
    auto key = std::make_tuple(slot, font.heightPx, font.weight == FontWeight::Bold, code);
    auto found = glyphs_.find(key);
    if (found != glyphs_.end()) return found->second;
    // The entry is inserted before rendering, so a failed load or render leaves an empty glyph
    // with zero advance cached and never retried. std::map references stay valid as entries are
    // added.
    Glyph& glyph = glyphs_[key];
    FT_Face face = Select(font);
    if (!face) return glyph;
    // Embedded bitmaps are ignored so every size comes from outlines. Bold is synthesised by
    // emboldening the loaded outline.
    if (FT_Load_Char(face, code, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0) return glyph;
    if (font.weight == FontWeight::Bold) FT_GlyphSlot_Embolden(face->glyph);
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return glyph;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    glyph.left = face->glyph->bitmap_left;
    glyph.top = face->glyph->bitmap_top;
    glyph.width = static_cast<int>(bitmap.width);
    glyph.rows = static_cast<int>(bitmap.rows);
    // Rounds the 26.6 fixed-point advance to the nearest pixel: 800 (12.5 px) + 32 = 832, and 832
    // >> 6 = 13.
    glyph.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    glyph.coverage.resize(static_cast<size_t>(glyph.width) * glyph.rows);
    // Copies row by row because the bitmap's pitch need not equal its width.
    for (int y = 0; y < glyph.rows; ++y)
      std::memcpy(glyph.coverage.data() + static_cast<size_t>(y) * glyph.width,
                  bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch, static_cast<size_t>(glyph.width));
    return glyph;
  }

 private:
  FontLibrary() {
    if (FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      return;
    }
    faces_[kHei] = OpenFace(kHeiFontPath, nullptr);
    faces_[kSong] = OpenFace(kSongFontPath, kSongFamily);
  }

  // Opens the face of the collection whose family is wanted (the first when none is named).
  FT_Face OpenFace(const char* path, const char* family) {
    FT_Face face = nullptr;
    if (FT_New_Face(library_, path, 0, &face) != 0) {
      std::fprintf(stderr, "ui: font %s missing\n", path);
      return nullptr;
    }
    if (!family) return face;
    long count = face->num_faces;
    // Each index after the first closes the current face and reopens the file at that index. A
    // face whose family matches is returned at once.
    for (long index = 0; index < count; ++index) {
      if (index > 0) {
        FT_Done_Face(face);
        face = nullptr;
        if (FT_New_Face(library_, path, index, &face) != 0) return nullptr;
      }
      if (face->family_name && std::strcmp(face->family_name, family) == 0) return face;
    }
    return face;  // the last face of the collection rather than none
  }

  static int SlotFor(const std::string& faceName) {
    // Only that one face name, converted from GBK, selects Song. Every other name, empty included,
    // maps to Hei.
    return services::GbkToUtf16(faceName) == u"宋体" ? kSong : kHei;
  }

  FT_Library library_ = nullptr;
  FT_Face faces_[2] = {nullptr, nullptr};
  std::map<std::tuple<int, int, bool, char32_t>, Glyph> glyphs_;
};

}  // namespace

TextMetrics MeasureFont(const FontSpec& font) {
  FontLibrary& library = FontLibrary::Get();
  std::lock_guard<std::mutex> hold(library.lock);
  TextMetrics metrics;
  int height = font.heightPx > 0 ? font.heightPx : 12;
  FT_Face face = library.Select(font);
  if (!face) {
    metrics.ascent = height;
    // With no face, the line height is 1.25 times the height: 12 gives ascent 12 and line height
    // 15.
    metrics.lineHeight = height + height / 4;
    return metrics;
  }
  // Rounds the 26.6 metrics up: 961/64 is 15.02, and (961+63) >> 6 = 16.
  metrics.ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  metrics.lineHeight = static_cast<int>((face->size->metrics.height + 63) >> 6);
  return metrics;
}

int MeasureWidth(const std::u16string& text, const FontSpec& font) {
  FontLibrary& library = FontLibrary::Get();
  std::lock_guard<std::mutex> hold(library.lock);
  int width = 0;
  for (char32_t code : services::Utf16ToCodePoints(text)) width += library.GlyphFor(font, code).advance;
  return width;
}

int RenderText(const std::u16string& text, const FontSpec& font, int left, int top, const CoverageSink& sink) {
  // MeasureFont takes and releases the lock before this function locks it. std::mutex is not
  // recursive, so calling MeasureFont under the guard would deadlock.
  int ascent = MeasureFont(font).ascent;
  FontLibrary& library = FontLibrary::Get();
  std::lock_guard<std::mutex> hold(library.lock);
  int penX = left;
  int baseline = top + ascent;
  for (char32_t code : services::Utf16ToCodePoints(text)) {
    const Glyph& glyph = library.GlyphFor(font, code);
    for (int y = 0; y < glyph.rows; ++y)
      for (int x = 0; x < glyph.width; ++x) {
        int coverage = glyph.coverage[static_cast<size_t>(y) * glyph.width + x];
        // Each pixel lands at pen + left across and baseline - top down, since top counts upward.
        // Zero coverage is skipped. The sink runs under the lock, so it must not measure or render
        // text itself.
        if (coverage) sink(penX + glyph.left + x, baseline - glyph.top + y, coverage);
      }
    penX += glyph.advance;
  }
  // Returns the sum of advances, which leaves out any overhang of the last glyph past its advance.
  return penX - left;
}

}  // namespace ui
