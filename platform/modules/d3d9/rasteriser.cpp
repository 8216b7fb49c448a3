/*
 * Scan-converts screen-space triangles into the colour buffer, row by row across all triangles of
 * one draw. Setup turns each vertex triple into clockwise edges, a clipped bounding box, and
 * linear planes for depth, 1/w and the perspective texture terms. SpanOf finds a triangle's
 * covered columns on a row, and DrawRow sorts those spans and settles depth. DrawRow then either
 * points the whole row at a texture row, copies texels straight, or shades and blends pixel by
 * pixel. The constructor decides once whether blending leaves the source colour unchanged, which
 * gates both texel-copying paths.
 */
#include "d3d9/rasteriser.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

uint32_t Channel(uint32_t colour, int shift) { return (colour >> shift) & 0xFF; }

// Factors are 0 to 255 standing for 0 to 1; BlendPixel scales by them, so factor 5 with source
// alpha 128 weighs the source by about one half.
uint32_t BlendFactor(uint32_t factor, uint32_t sourceChannel, uint32_t destinationChannel, uint32_t sourceAlpha,
                     uint32_t destinationAlpha) {
  switch (factor) {
    case 1: return 0;                          // zero
    case 2: return 255;                        // one
    case 3: return sourceChannel;              // source colour
    case 4: return 255 - sourceChannel;
    case 5: return sourceAlpha;                // source alpha
    case 6: return 255 - sourceAlpha;
    case 7: return destinationAlpha;
    case 8: return 255 - destinationAlpha;
    case 9: return destinationChannel;
    case 10: return 255 - destinationChannel;
    default: return 255;  // FIXME: saturated and constant factors are not built
  }
}

// Min and max use the raw channels, not the weighted terms. Results clamp to 0 to 255: 200 + 100
// gives 255, and operation 2 with terms 50 and 80 gives 0.
uint32_t Combine(uint32_t operation, uint32_t sourceTerm, uint32_t destinationTerm, uint32_t source,
                 uint32_t destination) {
  int result;
  switch (operation) {
    case 2: result = static_cast<int>(sourceTerm) - static_cast<int>(destinationTerm); break;
    case 3: result = static_cast<int>(destinationTerm) - static_cast<int>(sourceTerm); break;
    case 4: result = static_cast<int>(std::min(source, destination)); break;
    case 5: result = static_cast<int>(std::max(source, destination)); break;
    default: result = static_cast<int>(sourceTerm + destinationTerm); break;
  }
  return static_cast<uint32_t>(std::clamp(result, 0, 255));
}

// Whether a factor, with the source alpha known to be 1, is exactly 1 or 0.
bool FactorIsOne(uint32_t factor, bool alphaIsOne) { return factor == 2 || (alphaIsOne && factor == 5); }
bool FactorIsZero(uint32_t factor, bool alphaIsOne) { return factor == 1 || (alphaIsOne && factor == 6); }

// std::floor and std::ceil are library calls on 32-bit x86, and every row takes a
// dozen of them: within the range of int, truncation does the same exactly.
double Floor(double value) {
  // The range test also sends NaN to std::floor. Example: -2.5 truncates to -2, which is above
  // -2.5, so the result is -3.
  if (!(value > -1e9 && value < 1e9)) return std::floor(value);
  const double truncated = static_cast<double>(static_cast<int>(value));
  return truncated > value ? truncated - 1.0 : truncated;
}

double Ceil(double value) {
  // Example: 2.1 truncates to 2, which is below 2.1, so the result is 3.
  if (!(value > -1e9 && value < 1e9)) return std::ceil(value);
  const double truncated = static_cast<double>(static_cast<int>(value));
  return truncated < value ? truncated + 1.0 : truncated;
}

// Repeats texture coordinates: Wrap(-1, 4) is 3 and Wrap(5, 4) is 1.
int Wrap(int index, int size) {
  int wrapped = index % size;
  return wrapped < 0 ? wrapped + size : wrapped;
}

}  // namespace

Rasteriser::Rasteriser(const PipelineState& state, ColourBuffer& colour, DepthBuffer* depth)
    : state_(state), colour_(colour), depth_(depth && depth->Valid() && state.depthEnable ? depth : nullptr) {
  // With no texture, or a texture without alpha, Shade always yields alpha FF, so factors built on
  // source alpha are exactly 1 or 0.
  const bool alphaIsOne = !state.texture.texels || !state.texture.hasAlpha;
  const bool colourPasses = FactorIsOne(state.sourceBlend, alphaIsOne) &&
                            FactorIsZero(state.destinationBlend, alphaIsOne) &&
                            (state.blendOperation == 1 || state.blendOperation == 2);
  uint32_t alphaSource = state.separateAlphaBlend ? state.sourceBlendAlpha : state.sourceBlend;
  uint32_t alphaDestination = state.separateAlphaBlend ? state.destinationBlendAlpha : state.destinationBlend;
  uint32_t alphaOperation = state.separateAlphaBlend ? state.blendOperationAlpha : state.blendOperation;
  // An X8 target drops alpha, so the alpha blend cannot change what is stored.
  const bool alphaPasses = !colour.HasAlpha() || (FactorIsOne(alphaSource, alphaIsOne) &&
                                                  FactorIsZero(alphaDestination, alphaIsOne) &&
                                                  (alphaOperation == 1 || alphaOperation == 2));
  outputIsSource_ = !state.blendEnable || (colourPasses && alphaPasses);
}

bool Rasteriser::Setup(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                       Triangle* triangle) const {
  // With y growing downwards, a positive area means clockwise on the screen.
  double area = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y);
  // Zero-area triangles and ones with non-finite coordinates are skipped.
  if (area == 0 || !std::isfinite(area)) return false;
  if (state_.cullMode == 3 && area < 0) return false;  // counter-clockwise culled
  if (state_.cullMode == 2 && area > 0) return false;  // clockwise culled
  const RasterVertex* v[3] = {&a, &b, &c};
  // Reversing two vertices makes every triangle clockwise, so inside is always the positive side
  // of all three edges.
  if (area < 0) {
    std::swap(v[1], v[2]);
    area = -area;
  }
  for (int i = 0; i < 3; ++i) {
    const RasterVertex& from = *v[i];
    const RasterVertex& to = *v[(i + 1) % 3];
    Edge& edge = triangle->edges[i];
    edge.x = from.x;
    edge.y = from.y;
    edge.dx = double(to.x) - from.x;
    edge.dy = double(to.y) - from.y;
    // Top-left rule: left edges run upwards, top edges run right along the top.
    edge.inclusive = edge.dy < 0 || (edge.dy == 0 && edge.dx > 0);
  }
  // Solves the gradients so an attribute is linear in screen x and y. Example: values 0, 1, 0 at
  // (0,0), (1,0), (0,1) give area 1, perX 1 and perY 0.
  auto plane = [&](double f0, double f1, double f2) {
    const RasterVertex &p0 = *v[0], &p1 = *v[1], &p2 = *v[2];
    Plane result;
    result.x0 = p0.x;
    result.y0 = p0.y;
    result.at0 = f0;
    result.perX = ((f1 - f0) * (double(p2.y) - p0.y) - (f2 - f0) * (double(p1.y) - p0.y)) / area;
    result.perY = ((f2 - f0) * (double(p1.x) - p0.x) - (f1 - f0) * (double(p2.x) - p0.x)) / area;
    return result;
  };
  triangle->z = plane(v[0]->z, v[1]->z, v[2]->z);
  triangle->rhw = plane(v[0]->rhw, v[1]->rhw, v[2]->rhw);
  // u/w and v/w are linear on screen, and Shade divides them by the interpolated 1/w for
  // perspective-correct texturing.
  triangle->uOverW = plane(double(v[0]->u) * v[0]->rhw, double(v[1]->u) * v[1]->rhw, double(v[2]->u) * v[2]->rhw);
  triangle->vOverW = plane(double(v[0]->v) * v[0]->rhw, double(v[1]->v) * v[1]->rhw, double(v[2]->v) * v[2]->rhw);

  double minX = std::min({v[0]->x, v[1]->x, v[2]->x}), maxX = std::max({v[0]->x, v[1]->x, v[2]->x});
  double minY = std::min({v[0]->y, v[1]->y, v[2]->y}), maxY = std::max({v[0]->y, v[1]->y, v[2]->y});
  // Pixel centres lie on integer coordinates: minY 2.3 gives first row 3 and maxY 7.9 gives last
  // row 7, both clipped to the buffer.
  triangle->firstRow = std::max(0, static_cast<int>(Ceil(minY)));
  triangle->lastRow = std::min(colour_.Height() - 1, static_cast<int>(Floor(maxY)));
  triangle->firstColumn = std::max(0, static_cast<int>(Ceil(minX)));
  triangle->lastColumn = std::min(colour_.Width() - 1, static_cast<int>(Floor(maxX)));
  // With constant depth, DrawRow can test depth once per span instead of per pixel.
  triangle->flatDepth = triangle->z.perX == 0 && triangle->z.perY == 0;

  const TextureView& texture = state_.texture;
  bool affine = triangle->rhw.perX == 0 && triangle->rhw.perY == 0 && triangle->rhw.at0 != 0;
  // When 1/w is constant, the texture is affine and texelStep is texels advanced per pixel in x.
  // For example, u rising by 1/256 per pixel on a 256-wide texture gives 1.
  double texelStep = affine ? triangle->uOverW.perX / triangle->rhw.at0 * texture.width : 0;
  triangle->unitTexelStep = texture.texels && affine && triangle->vOverW.perX == 0 && std::abs(texelStep - 1) < 1e-9;
  // A bounding box wholly off the buffer yields no triangle.
  return triangle->firstRow <= triangle->lastRow && triangle->firstColumn <= triangle->lastColumn;
}

// Returns the covered columns as the half-open range [x0, x1) within the bounding box, or false
// when the row misses the triangle.
bool Rasteriser::SpanOf(const Triangle& triangle, int y, int* x0, int* x1) const {
  int low = triangle.firstColumn, high = triangle.lastColumn;
  for (const Edge& edge : triangle.edges) {
    // E(x) = dx * (y - edge.y) - dy * (x - edge.x) = c - dy * x; inside where E > 0.
    const double c = edge.dx * (y - edge.y) + edge.dy * edge.x;
    auto inside = [&](int x) {
      double e = c - edge.dy * x;
      return e > 0 || (e == 0 && edge.inclusive);
    };
    // A horizontal edge's function does not vary with x, so one column decides the whole row.
    if (edge.dy == 0) {
      if (!inside(low)) return false;
      continue;
    }
    // The crossing is only an estimate. The loops after the clamp step it to the exact first or
    // last inside column, so rounding cannot shift a span by one pixel.
    double crossing = c / edge.dy;
    if (edge.dy < 0) {  // E grows with x: a lower bound
      int bound = static_cast<int>(std::clamp<double>(Floor(crossing), low - 1.0, high + 1.0));
      while (bound > low && inside(bound - 1)) --bound;
      while (bound <= high && !inside(bound)) ++bound;
      low = std::max(low, bound);
    } else {  // E falls with x: an upper bound
      int bound = static_cast<int>(std::clamp<double>(Ceil(crossing), low - 1.0, high + 1.0));
      while (bound < high && inside(bound + 1)) ++bound;
      while (bound >= low && !inside(bound)) --bound;
      high = std::min(high, bound);
    }
    if (low > high) return false;
  }
  *x0 = low;
  *x1 = high + 1;
  return true;
}

void Rasteriser::Draw(const std::vector<RasterVertex>& vertices) {
  std::vector<Triangle> triangles;
  triangles.reserve(vertices.size() / 3);
  // Vertices are taken in threes; one or two trailing vertices are ignored.
  for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
    Triangle triangle;
    if (Setup(vertices[i], vertices[i + 1], vertices[i + 2], &triangle)) triangles.push_back(triangle);
  }
  if (triangles.empty()) return;
  int firstRow = colour_.Height(), lastRow = -1;
  for (const Triangle& t : triangles) {
    firstRow = std::min(firstRow, t.firstRow);
    lastRow = std::max(lastRow, t.lastRow);
  }
  std::vector<Span> spans;
  // Every row in the union of the triangles' row ranges is visited, and each triangle is tested
  // only on its own rows.
  for (int y = firstRow; y <= lastRow; ++y) {
    spans.clear();
    for (const Triangle& t : triangles) {
      if (y < t.firstRow || y > t.lastRow) continue;
      Span span{&t, 0, 0};
      if (SpanOf(t, y, &span.x0, &span.x1)) spans.push_back(span);
    }
    if (!spans.empty()) DrawRow(y, spans);
  }
}

void Rasteriser::DrawRow(int y, std::vector<Span>& spans) {
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
  // Spans are merged from column 0 until the first gap. For example, [0,100) and [100,640) on a
  // 640-wide buffer cover the whole row.
  int covered = 0;
  for (const Span& span : spans) {
    if (span.x0 > covered) break;
    covered = std::max(covered, span.x1);
  }
  const bool wholeRow = covered >= colour_.Width();

  // Depth: a pending row against flat spans is decided once per span.
  bool perPixelDepth = false;
  bool allPass = true;
  if (depth_) {
    bool flat = std::all_of(spans.begin(), spans.end(), [](const Span& s) { return s.triangle->flatDepth; });
    // A pending depth row holds one value for the whole row, so against constant-depth spans each
    // span's test needs one comparison.
    if (depth_->Rows().Pending(y) && flat) {
      const uint32_t stored = depth_->Rows().Value(y);
      bool oneDepth = true;
      uint32_t first = depth_->Quantise(static_cast<float>(spans[0].triangle->z.at0));
      for (Span& span : spans) {
        uint32_t incoming = depth_->Quantise(static_cast<float>(span.triangle->z.at0));
        span.passes = DepthPasses(incoming, stored);
        allPass = allPass && span.passes;
        oneDepth = oneDepth && incoming == first;
      }
      if (state_.depthWrite && allPass) {
        // The row stays a single stored value only when one depth covers every column; otherwise
        // it is expanded and written per span.
        if (wholeRow && oneDepth) {
          depth_->Rows().Set(y, first);
        } else {
          depth_->Materialise(y);
          for (const Span& span : spans)
            std::fill(depth_->Row(y) + span.x0, depth_->Row(y) + span.x1,
                      depth_->Quantise(static_cast<float>(span.triangle->z.at0)));
        }
      } else if (state_.depthWrite) {
        depth_->Materialise(y);
        for (const Span& span : spans)
          if (span.passes)
            std::fill(depth_->Row(y) + span.x0, depth_->Row(y) + span.x1,
                      depth_->Quantise(static_cast<float>(span.triangle->z.at0)));
      }
    } else {
      // Sloped depth or an expanded row forces per-pixel testing, which turns off the whole-row
      // and fast-copy paths.
      depth_->Materialise(y);
      perPixelDepth = true;
      allPass = false;
    }
  }

  // A full row of passing spans that copy texels one to one can point at the texture row instead
  // of being written.
  if (wholeRow && allPass && !perPixelDepth && outputIsSource_ && DeferRow(y, spans)) return;

  PendingRows& rows = colour_.Rows();
  if (rows.Pending(y)) {
    if (wholeRow && allPass && outputIsSource_)
      rows.Drop(y);  // every pixel is about to be overwritten
    else
      colour_.Materialise(y);
  }
  uint32_t* row = colour_.Row(y);
  for (const Span& span : spans) {
    if (!span.passes) continue;
    // The straight texel copy needs no depth test per pixel, no blending and exactly one texel per
    // pixel.
    if (!perPixelDepth && outputIsSource_ && span.triangle->unitTexelStep)
      DrawSpanFast(y, span, row);
    else
      DrawSpanPixels(y, span, row, perPixelDepth ? depth_->Row(y) : nullptr);
  }
}

bool Rasteriser::TexelsOf(int y, const Span& span, int* texelRow, int* firstTexel) const {
  const Triangle& t = *span.triangle;
  const TextureView& texture = state_.texture;
  // rhw.at0 serves as 1/w for the whole span because callers reach here only for triangles with
  // unitTexelStep, whose 1/w is constant.
  const double w = t.rhw.at0;
  const double texelX = t.uOverW.At(span.x0, y) / w * texture.width;
  const double texelY = t.vOverW.At(span.x0, y) / w * texture.height;
  const double fraction = texelX - Floor(texelX);
  *firstTexel = static_cast<int>(Floor(texelX));
  // Near a texel boundary rounding decides the texel: the careful path must.
  if (fraction < 1e-4 || fraction > 1 - 1e-4 || *firstTexel < 0 || *firstTexel + (span.x1 - span.x0) > texture.width)
    return false;
  *texelRow = Wrap(static_cast<int>(Floor(texelY)), texture.height);
  return true;
}

bool Rasteriser::DeferRow(int y, const std::vector<Span>& spans) {
  const TextureView& texture = state_.texture;
  // Deferring needs a texture with an owner and a DC, and the display switch on.
  if (!texture.owner || !texture.dc || !state_.deferTexelRows) return false;
  // The spans (sorted) must tile the row and read one texel row at one offset.
  int covered = 0, row = -1, offset = 0;
  for (const Span& span : spans) {
    int texelRow = 0, firstTexel = 0;
    if (span.x0 != covered || !span.passes || !span.triangle->unitTexelStep ||
        !TexelsOf(y, span, &texelRow, &firstTexel))
      return false;
    if (row < 0) {
      row = texelRow;
      // Example: a span at x0 0 reading texel 32 fixes the offset at 32, so a following span at x0
      // 100 must read texel 132.
      offset = firstTexel - span.x0;
    } else if (texelRow != row || firstTexel - span.x0 != offset) {
      return false;
    }
    covered = span.x1;
  }
  if (covered != colour_.Width()) return false;
  TexelSource source;
  source.owner = texture.owner;
  source.pixels = reinterpret_cast<const uint32_t*>(texture.texels);
  source.strideBytes = texture.pitch;
  source.dc = texture.dc;
  // opaque tells presentation that stored alpha must read as FF, either because the texture lacks
  // alpha or because the target does.
  source.opaque = !(texture.hasAlpha && colour_.HasAlpha());
  // The row records a pointer to the texels at column 0 of the screen row, plus the source used to
  // present or copy them later.
  colour_.DeferTexels(y, reinterpret_cast<const uint32_t*>(texture.texels + static_cast<size_t>(row) * texture.pitch) + offset,
                      source);
  return true;
}

void Rasteriser::DrawSpanFast(int y, const Span& span, uint32_t* row) {
  const TextureView& texture = state_.texture;
  int texelRow = 0, firstTexel = 0;
  // When TexelsOf refuses a span, it is drawn pixel by pixel with no depth row, matching the
  // no-depth condition of the fast path.
  if (!TexelsOf(y, span, &texelRow, &firstTexel)) {
    DrawSpanPixels(y, span, row, nullptr);
    return;
  }
  const int count = span.x1 - span.x0;
  const auto* source = reinterpret_cast<const uint32_t*>(texture.texels + static_cast<size_t>(texelRow) * texture.pitch);
  // Texels are copied unchanged only when both the texture and the target keep alpha; otherwise
  // CopyOpaque writes them.
  if (texture.hasAlpha && colour_.HasAlpha())
    std::copy_n(source + firstTexel, count, row + span.x0);
  else
    CopyOpaque(row + span.x0, source + firstTexel, count);
}

uint32_t Rasteriser::Shade(const Triangle& t, double x, double y) const {
  const TextureView& texture = state_.texture;
  // Point sampling with repeat addressing: u is multiplied by the width, floored and wrapped, so u
  // = 1.25 on a 4-wide texture reads texel 1.
  if (!texture.texels) return kOpaque;  // sampling no texture gives opaque black
  const double w = t.rhw.At(x, y);
  const double u = w != 0 ? t.uOverW.At(x, y) / w : 0;
  const double v = w != 0 ? t.vOverW.At(x, y) / w : 0;
  const int tx = Wrap(static_cast<int>(Floor(u * texture.width)), texture.width);
  const int ty = Wrap(static_cast<int>(Floor(v * texture.height)), texture.height);
  uint32_t texel = reinterpret_cast<const uint32_t*>(texture.texels + static_cast<size_t>(ty) * texture.pitch)[tx];
  return texture.hasAlpha ? texel : texel | kOpaque;
}

void Rasteriser::DrawSpanPixels(int y, const Span& span, uint32_t* row, uint32_t* depthRow) {
  const Triangle& t = *span.triangle;
  for (int x = span.x0; x < span.x1; ++x) {
    if (depthRow) {
      uint32_t incoming = depth_->Quantise(static_cast<float>(t.z.At(x, y)));
      // A failing pixel is skipped before shading. A passing one writes its depth first, when
      // depth writes are on.
      if (!DepthPasses(incoming, depthRow[x])) continue;
      if (state_.depthWrite) depthRow[x] = incoming;
    }
    uint32_t shaded = Shade(t, x, y);
    uint32_t result = outputIsSource_ ? shaded : BlendPixel(shaded, row[x]);
    // On an X8 target the stored alpha byte is forced to FF.
    row[x] = colour_.HasAlpha() ? result : result | kOpaque;
  }
}

uint32_t Rasteriser::BlendPixel(uint32_t source, uint32_t destination) const {
  // Each channel term rounds (channel × factor + 127) / 255. For example, 200 at factor 128 gives
  // 100.
  if (!colour_.HasAlpha()) destination |= kOpaque;  // an X8 target reads as alpha 1
  const uint32_t sourceAlpha = Channel(source, 24), destinationAlpha = Channel(destination, 24);
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const bool alpha = shift == 24;
    uint32_t sourceFactor = alpha && state_.separateAlphaBlend ? state_.sourceBlendAlpha : state_.sourceBlend;
    uint32_t destinationFactor =
        alpha && state_.separateAlphaBlend ? state_.destinationBlendAlpha : state_.destinationBlend;
    uint32_t operation = alpha && state_.separateAlphaBlend ? state_.blendOperationAlpha : state_.blendOperation;
    uint32_t s = Channel(source, shift), d = Channel(destination, shift);
    uint32_t sourceTerm = (s * BlendFactor(sourceFactor, s, d, sourceAlpha, destinationAlpha) + 127) / 255;
    uint32_t destinationTerm = (d * BlendFactor(destinationFactor, s, d, sourceAlpha, destinationAlpha) + 127) / 255;
    result |= Combine(operation, sourceTerm, destinationTerm, s, d) << shift;
  }
  return result;
}

bool Rasteriser::DepthPasses(uint32_t incoming, uint32_t stored) const {
  // The depth function's values from 1 to 7 run never, less, equal, less-or-equal, greater,
  // not-equal and greater-or-equal; any other value passes.
  switch (state_.depthFunction) {
    case 1: return false;
    case 2: return incoming < stored;
    case 3: return incoming == stored;
    case 4: return incoming <= stored;
    case 5: return incoming > stored;
    case 6: return incoming != stored;
    case 7: return incoming >= stored;
    default: return true;
  }
}

}  // namespace platform
