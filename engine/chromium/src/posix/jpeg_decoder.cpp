/*
 * Decodes JPEG data with TurboJPEG on one lazily made handle: ReadSize reads the image's size, and
 * Decode fills a BGRA buffer.
 */
#include "../jpeg_decoder.h"

#include <turbojpeg.h>

namespace wkechromium {

JpegDecoder::~JpegDecoder() {
  if (decoder_) tjDestroy(static_cast<tjhandle>(decoder_));
}

bool JpegDecoder::ReadSize(const std::vector<uint8_t>& jpeg, int* width, int* height) {
  // The handle is made here only, so Decode fails unless ReadSize succeeded first.
  if (!decoder_) decoder_ = tjInitDecompress();
  int subsampling = 0, colourspace = 0;
  return decoder_ && tjDecompressHeader3(static_cast<tjhandle>(decoder_), jpeg.data(),
                                         static_cast<unsigned long>(jpeg.size()), width, height, &subsampling,
                                         &colourspace) == 0;
}

bool JpegDecoder::Decode(const std::vector<uint8_t>& jpeg, int width, int height, std::vector<uint8_t>* bgra) {
  if (!decoder_) return false;
  // Four bytes a pixel, rows packed (pitch 0): 800×600 gives 1,920,000 bytes. With
  // TJFLAG_STOPONWARNING, a warning fails the decode.
  bgra->resize(static_cast<size_t>(width) * height * 4);
  return tjDecompress2(static_cast<tjhandle>(decoder_), jpeg.data(), static_cast<unsigned long>(jpeg.size()),
                       bgra->data(), width, 0, height, TJPF_BGRA, TJFLAG_FASTDCT | TJFLAG_STOPONWARNING) == 0;
}

}  // namespace wkechromium
