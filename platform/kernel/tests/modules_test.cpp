#include <gtest/gtest.h>

#include "platform/modules.h"
#include "win/windows.h"

namespace {

class ModulesTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetModuleFolder(TEST_MODULE_DIR); }
  void TearDown() override { platform::SetModuleFolder(""); }
};

TEST_F(ModulesTest, NamesMapToFilesOfTheModuleFolderWithoutRegardToCase) {
  platform::SetEngineModule("scripted");
  const std::string folder = TEST_MODULE_DIR;
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"wke.dll", folder + "/libwke_scripted.so"},
      {"WKE.DLL", folder + "/libwke_scripted.so"},
      {"D2d1.dll", folder + "/libd2d1.so"},
      {"d3d9.dll", folder + "/libd3d9.so"},
      {"WindowsCodecs.dll", folder + "/libwindowscodecs.so"},
      {"user32.dll", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ModuleFilePath(c.name), c.file) << c.name;
  platform::SetEngineModule("");
}

TEST_F(ModulesTest, MissingModuleFileIsAFailedLoad) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA("d3d9.dll"), nullptr);
  EXPECT_EQ(GetLastError(), 126u);
  EXPECT_EQ(LoadLibraryA("kernel32.dll"), nullptr);
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
}

TEST_F(ModulesTest, PresentModuleLoadsAndExportsAreFound) {
  HMODULE module = LoadLibraryA("D2D1.DLL");
  ASSERT_NE(module, nullptr);
  auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "TestModuleAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 4242);
  EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
  // A freed module is refused afterwards.
  EXPECT_FALSE(FreeLibrary(module));
  EXPECT_EQ(GetProcAddress(module, "TestModuleAnswer"), nullptr);
}

}  // namespace
