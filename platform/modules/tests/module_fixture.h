// The fixture of the graphics module tests: modules from the build's module folder,
// COM initialised, and a check that every object the test made was released.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "graphics_test_support.h"
#include "platform/graphics_journal.h"
#include "platform/modules.h"
#include "win/windows.h"

inline std::string Hex(HRESULT value) {
  char text[16];
  snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

class GraphicsModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetModuleFolder(MODULE_DIR);
    ASSERT_GE(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), 0);
    objectsBefore = platform::GraphicsObjectsAlive();
  }
  void TearDown() override {
    EXPECT_EQ(platform::GraphicsObjectsAlive(), objectsBefore) << "graphics objects left unreleased";
    platform::StopGraphicsJournal();
    CoUninitialize();
    platform::SetModuleFolder("");
  }

  template <typename Proc>
  Proc Export(const char* module, const char* name) {
    HMODULE library = LoadLibraryA(module);
    EXPECT_NE(library, nullptr) << module;
    return library ? reinterpret_cast<Proc>(GetProcAddress(library, name)) : nullptr;
  }

  int objectsBefore = 0;
};
