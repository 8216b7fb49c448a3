// Small images as Chromium sends them: JPEG frames and PNGs made to order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace image_fixtures {

// 8 x 8 of red 16, green 128, blue 240 at quality 90, and the same 16 x 8.
inline constexpr char kSolidJpeg[] =
    "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgMCAgMDAwMEAwMEBQgFBQQEBQoHBwYIDAoMDAsKCwsNDhIQDQ4RDgsLEBYQERMUFRUVDA8XGBYU"
    "GBIUFRT/2wBDAQMEBAUEBQkFBQkUDQsNFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBT/wAARCAAIAAgD"
    "AREAAhEBAxEB/8QAFAABAAAAAAAAAAAAAAAAAAAABv/EABQQAQAAAAAAAAAAAAAAAAAAAAD/xAAUAQEAAAAAAAAAAAAAAAAAAAAI/8QAFBEBAAAA"
    "AAAAAAAAAAAAAAAAAP/aAAwDAQACEQMRAD8ADmQKT//Z";
inline constexpr char kWideJpeg[] =
    "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgMCAgMDAwMEAwMEBQgFBQQEBQoHBwYIDAoMDAsKCwsNDhIQDQ4RDgsLEBYQERMUFRUVDA8XGBYU"
    "GBIUFRT/2wBDAQMEBAUEBQkFBQkUDQsNFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBT/wAARCAAIABAD"
    "AREAAhEBAxEB/8QAFQABAQAAAAAAAAAAAAAAAAAAAAb/xAAUEAEAAAAAAAAAAAAAAAAAAAAA/8QAFQEBAQAAAAAAAAAAAAAAAAAAAAj/xAAUEQEA"
    "AAAAAAAAAAAAAAAAAAAA/9oADAMBAAIRAxEAPwCHWQlIB//Z";

// Builds a PNG of width x height RGBA pixels, every one `rgba`, stored uncompressed.
inline std::string Png(uint32_t width, uint32_t height, const uint8_t rgba[4]) {
  // The standard CRC-32 that PNG chunks carry, computed bit by bit with no table. `0u - (c & 1)`
  // is all ones only when the low bit is set, so the polynomial is XORed in just then.
  auto crc = [](const std::string& bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return c ^ 0xFFFFFFFFu;
  };
  auto be32 = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  // The length field counts only the body, while the CRC covers the type and the body but not the
  // length.
  auto chunk = [&](const std::string& type, const std::string& body) {
    return be32(static_cast<uint32_t>(body.size())) + type + body + be32(crc(type + body));
  };
  std::string raw;
  // Each scanline starts with filter byte 0 (none), so an 8 x 8 image gives 8 * (1 + 32) = 264 raw
  // bytes.
  for (uint32_t y = 0; y < height; ++y) {
    raw += '\0';
    for (uint32_t x = 0; x < width; ++x) raw.append(reinterpret_cast<const char*>(rgba), 4);
  }
  // zlib stream of stored blocks
  std::string z = "\x78\x01";
  // `at == 0` makes a zero-width or zero-height image still get one final stored block, of length
  // 0.
  for (size_t at = 0; at < raw.size() || at == 0;) {
    // A stored deflate block holds at most 65535 bytes.
    size_t n = std::min<size_t>(raw.size() - at, 65535);
    bool last = at + n >= raw.size();
    // The header byte carries the final-block bit and stored type 00. The length follows, then its
    // one's complement, both little-endian.
    z += char(last ? 1 : 0);
    z += char(n & 0xFF);
    z += char(n >> 8);
    z += char(~n & 0xFF);
    z += char((~n >> 8) & 0xFF);
    z += raw.substr(at, n);
    at += n;
    if (last) break;
  }
  // Adler-32 of the uncompressed bytes, written big-endian, closes the zlib stream.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
  z += be32((b << 16) | a);
  // Bit depth 8, colour type 6 (RGBA), with default compression, filter and no interlace.
  std::string ihdr = be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", z) + chunk("IEND", "");
}

}  // namespace image_fixtures
