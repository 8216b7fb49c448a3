/*
 * Tests the COM layer: how CLSIDFromString parses the braced class-identifier text, how
 * initialisation is counted for each thread, and what CoCreateInstance answers for the imaging
 * factory and for each way a request is refused. The fixture points module loading at the built
 * modules. It also undoes each initialisation it recorded, because that count is thread-local and
 * the test thread lives on into the next test. Table-driven cases run through one call each and
 * attach the case text or name to every failure.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "platform/modules.h"
#include "win/com_server.h"
#include "win/windows.h"
#include "win/wincodec.h"

namespace {

// Results are compared as "0x%08X" text so that a failure prints a readable HRESULT rather than a
// negative decimal.
std::string Hex(HRESULT value) {
  char text[16];
  snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

// The same identifier the class table serves, so that creation reaches the imaging module.
constexpr CLSID kWicClass = {0xCACAF262, 0x9370, 0x4615, {0xA1, 0x3B, 0x9F, 0x55, 0x39, 0xDA, 0x4C, 0x0A}};

TEST(ClassIdText, ParsesTheBracedFormInEitherCase) {
  struct Case {
    std::u16string text;
    HRESULT result;
    CLSID expected;
  } cases[] = {
      {u"{CACAF262-9370-4615-A13B-9F5539DA4C0A}", S_OK, kWicClass},
      {u"{cacaf262-9370-4615-a13b-9f5539da4c0a}", S_OK, kWicClass},
      {u"{CacaF262-9370-4615-a13B-9F5539da4C0A}", S_OK, kWicClass},
      {u"{06152247-6f50-465a-9245-118bfd3b6007}", S_OK,
       {0x06152247, 0x6F50, 0x465A, {0x92, 0x45, 0x11, 0x8B, 0xFD, 0x3B, 0x60, 0x07}}},
      {u"CACAF262-9370-4615-A13B-9F5539DA4C0A", CO_E_CLASSSTRING, {}},     // no braces
      {u"{CACAF262-9370-4615-A13B-9F5539DA4C0A", CO_E_CLASSSTRING, {}},    // unclosed
      {u"{CACAF262-9370-4615-A13B-9F5539DA4C0A}x", CO_E_CLASSSTRING, {}},  // trailing text
      {u"{CACAF262-9370-4615-A13B-9F5539DA4C0G}", CO_E_CLASSSTRING, {}},   // not hex
      {u"{CACAF2629-370-4615-A13B-9F5539DA4C0A}", CO_E_CLASSSTRING, {}},   // dash misplaced
      {u"{}", CO_E_CLASSSTRING, {}},
      {u"", CO_E_CLASSSTRING, {}},
  };
  for (const Case& c : cases) {
    // Filled with non-zero values so that each case shows the output is overwritten: with zero on
    // failure, or with the parsed identifier.
    CLSID parsed{0xFFFFFFFF, 1, 1, {1}};
    EXPECT_EQ(Hex(CLSIDFromString(c.text.c_str(), &parsed)), Hex(c.result))
        << std::string(c.text.begin(), c.text.end());
    EXPECT_TRUE(parsed == c.expected) << std::string(c.text.begin(), c.text.end());
  }
}

// A null text yields the all-zero class and S_OK, so the output must change from kWicClass to show
// that it was cleared.
TEST(ClassIdText, NullTextIsTheNullClassAndNullOutputIsRefused) {
  CLSID parsed = kWicClass;
  EXPECT_EQ(CLSIDFromString(nullptr, &parsed), S_OK);
  EXPECT_TRUE(parsed == CLSID{});
  EXPECT_EQ(CLSIDFromString(u"{CACAF262-9370-4615-A13B-9F5539DA4C0A}", nullptr), E_INVALIDARG);
}

// SetUp and TearDown both touch the module folder, so each test starts from the same folder and
// leaves it empty.
class ComTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetModuleFolder(MODULE_DIR); }
  void TearDown() override {
    while (initialised-- > 0) CoUninitialize();
    platform::SetModuleFolder("");
  }
  void Initialise() {
    // A result of zero or more accepts both S_OK and S_FALSE (already initialised in the same
    // model); a changed model fails here.
    ASSERT_GE(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), 0);
    ++initialised;
  }
  int initialised = 0;
};

TEST_F(ComTest, InitialisationIsCountedPerThread) {
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  ++initialised;
  // The second call in the same model only raises the count, which now stands at 2.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  ++initialised;
  // A different model is refused while the count is above zero, and the count stays at 2, so
  // initialised is not raised.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);

  // Another thread has its own state: not initialised until it says so.
  HRESULT otherThread = S_OK, otherThreadAfterInit = S_FALSE;
  // A fresh thread starts with its own zeroed thread_local state, whatever this thread has done.
  std::thread([&] {
    void* object = nullptr;
    otherThread = CoCreateInstance(kWicClass, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory, &object);
    // The multithreaded model is accepted here because this thread's state is separate; the main
    // thread is apartment-threaded.
    otherThreadAfterInit = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CoUninitialize();
  }).join();
  EXPECT_EQ(Hex(otherThread), Hex(CO_E_NOTINITIALIZED));
  EXPECT_EQ(Hex(otherThreadAfterInit), Hex(S_OK));

  // Two initialisations need two uninitialisations.
  CoUninitialize();
  --initialised;
  void* object = nullptr;
  // One initialisation is still counted, so creation works.
  EXPECT_EQ(CoCreateInstance(kWicClass, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory, &object), S_OK);
  ASSERT_NE(object, nullptr);
  static_cast<IUnknown*>(object)->Release();
  CoUninitialize();
  --initialised;
  // The count is back at zero, so creation is refused before any class is looked up.
  EXPECT_EQ(CoCreateInstance(kWicClass, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory, &object),
            CO_E_NOTINITIALIZED);
}

TEST_F(ComTest, CreateInstanceAnswers) {
  Initialise();
  // Never called: aggregation is refused before the outer object is used.
  IUnknown* outer = reinterpret_cast<IUnknown*>(0x1000);
  const CLSID unknownClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  const IID unknownInterface = {0x87654321, 0x4321, 0x4321, {8, 7, 6, 5, 4, 3, 2, 1}};
  struct Case {
    const char* what;
    CLSID classId;
    IUnknown* outer;
    DWORD context;
    IID iid;
    HRESULT result;
  } cases[] = {
      {"imaging factory", kWicClass, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory, S_OK},
      {"as IUnknown", kWicClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, S_OK},
      {"unknown interface", kWicClass, nullptr, CLSCTX_INPROC_SERVER, unknownInterface, E_NOINTERFACE},
      {"unknown class", unknownClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, REGDB_E_CLASSNOTREG},
      {"no in-process context", kWicClass, nullptr, 0x4, IID_IUnknown, REGDB_E_CLASSNOTREG},
      {"aggregation", kWicClass, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, CLASS_E_NOAGGREGATION},
  };
  for (const Case& c : cases) {
    // Preset to a non-null value so that each failing case shows CoCreateInstance cleared it
    // before refusing.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(Hex(CoCreateInstance(c.classId, c.outer, c.context, c.iid, &object)), Hex(c.result)) << c.what;
    if (c.result == S_OK) {
      ASSERT_NE(object, nullptr) << c.what;
      // A count of zero after Release shows that the handed-back pointer held the only reference
      // once the factory was released.
      EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 0u) << c.what;
    } else {
      EXPECT_EQ(object, nullptr) << c.what;
    }
  }
  // A null output pointer is refused first, before the initialisation check.
  EXPECT_EQ(CoCreateInstance(kWicClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(ComTest, MissingServerModuleIsReported) {
  Initialise();
  // With the folder pointing where no module exists, LoadLibraryA fails for the serving module,
  // and its error is passed through unchanged.
  platform::SetModuleFolder("/nonexistent-module-folder");
  void* object = nullptr;
  EXPECT_EQ(Hex(CoCreateInstance(kWicClass, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory, &object)),
            Hex(HRESULT_MOD_NOT_FOUND));
  EXPECT_EQ(object, nullptr);
}

}  // namespace
