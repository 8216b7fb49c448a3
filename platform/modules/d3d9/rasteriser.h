// Draws pre-transformed textured triangles into the render buffers by Direct3D 9's
// rules: pixel centres at integer coordinates, the top-left fill rule (an edge
// shared by two triangles draws its pixels once), culling by winding, point
// sampling with wrapped coordinates, the depth test and the blend factors as set.
//
// The triangles of one draw call are walked row by row together, so that a row
// covered completely (the two halves of a rectangle) can replace a pending clear
// without writing it first, or, when it shows one texture row texel for pixel, be
// left referring to the texels.
#pragma once

#include <cstdint>
#include <vector>

#include "d3d9/render_buffers.h"

namespace platform {

struct RasterVertex {
  float x, y, z, rhw, u, v;
};

struct TextureView {
  const uint8_t* texels = nullptr;  // null: no texture bound
  int width = 0;
  int height = 0;
  int pitch = 0;
  bool hasAlpha = false;  // false: texels sample with alpha 1
  const void* owner = nullptr;  // the texture, for rows that refer to its texels
  HDC dc = nullptr;             // a memory DC with the texels selected
};

struct PipelineState {
  uint32_t cullMode = 3;  // D3DCULL_CCW
  bool depthEnable = false;
  bool depthWrite = true;
  uint32_t depthFunction = 4;  // D3DCMP_LESSEQUAL
  bool blendEnable = false;
  uint32_t sourceBlend = 2;       // D3DBLEND_ONE
  uint32_t destinationBlend = 1;  // D3DBLEND_ZERO
  uint32_t blendOperation = 1;    // D3DBLENDOP_ADD
  bool separateAlphaBlend = false;
  uint32_t sourceBlendAlpha = 2;
  uint32_t destinationBlendAlpha = 1;
  uint32_t blendOperationAlpha = 1;
  TextureView texture;
  // Whole rows that show texture rows unscaled may refer to the texels instead of
  // copying them (see render_buffers.h).
  bool deferTexelRows = true;
};

class Rasteriser {
 public:
  Rasteriser(const PipelineState& state, ColourBuffer& colour, DepthBuffer* depth);
  // Triangles as vertex triples, in drawing order.
  void Draw(const std::vector<RasterVertex>& triangleVertices);

 private:
  struct Edge {
    double x, y, dx, dy;
    bool inclusive;
  };
  struct Plane {
    double at0, perX, perY;
    double x0, y0;
    double At(double x, double y) const { return at0 + perX * (x - x0) + perY * (y - y0); }
  };
  struct Triangle {
    Edge edges[3];
    Plane z, rhw, uOverW, vOverW;
    int firstRow, lastRow, firstColumn, lastColumn;
    bool flatDepth;
    bool unitTexelStep;  // one texel per pixel along x, same row of texels
  };
  struct Span {
    const Triangle* triangle;
    int x0, x1;  // [x0, x1)
    bool passes = true;  // depth test, when decided for the whole span
  };

  bool Setup(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c, Triangle* triangle) const;
  bool SpanOf(const Triangle& triangle, int y, int* x0, int* x1) const;
  void DrawRow(int y, std::vector<Span>& spans);
  // The texel row and first texel a unit-step span reads; false near a texel
  // boundary or past the texture's edge, where only per-pixel sampling is exact.
  bool TexelsOf(int y, const Span& span, int* texelRow, int* firstTexel) const;
  bool DeferRow(int y, const std::vector<Span>& spans);
  void DrawSpanFast(int y, const Span& span, uint32_t* row);
  void DrawSpanPixels(int y, const Span& span, uint32_t* row, uint32_t* depthRow);
  uint32_t Shade(const Triangle& triangle, double x, double y) const;
  uint32_t BlendPixel(uint32_t source, uint32_t destination) const;
  bool DepthPasses(uint32_t incoming, uint32_t stored) const;

  const PipelineState& state_;
  ColourBuffer& colour_;
  DepthBuffer* depth_;
  bool outputIsSource_;  // blending leaves the shaded colour as it is
};

}  // namespace platform
