// Property checks inside the fuzz targets. A failed check aborts, which libFuzzer
// reports as a crash with its input and the replay test reports as a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : fuzz::CheckFailed(#condition, __FILE__, __LINE__))

namespace fuzz {

[[noreturn]] inline void CheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, condition);
  std::abort();
}

// Reads the input from the front: fixed-size numbers first, the rest as bytes.
// Past the end it answers zeros, so every input is usable.
class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : data(data), size(size) {}

  uint8_t Byte() { return offset < size ? data[offset++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
  uint32_t U32() { return static_cast<uint32_t>(U16()) | (static_cast<uint32_t>(U16()) << 16); }
  // Up to count bytes.
  const uint8_t* Take(size_t count, size_t& taken) {
    taken = count < size - offset ? count : size - offset;
    const uint8_t* start = data + offset;
    offset += taken;
    return start;
  }
  size_t Left() const { return size - offset; }
  const uint8_t* Rest() const { return data + offset; }

 private:
  const uint8_t* data;
  size_t size;
  size_t offset = 0;
};

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
