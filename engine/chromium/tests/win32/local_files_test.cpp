// Local files named by Chinese paths, as every per-user path is under a Chinese user
// name: wkeLoadW finds such a file and wkeLoadFileW addresses it, whatever the ANSI
// code page spells.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "local_files.h"
#include "win32_text.h"

namespace {

// A folder of its own in %TEMP%, named in Chinese, holding a page named in Chinese.
class ChineseFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1] = {};
    DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    name = L"页面测试" + std::to_wstring(GetCurrentProcessId());
    folder = std::wstring(temp, length) + name;
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    page = folder + L"\\首页.html";
    HANDLE file = CreateFileW(page.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "<p>ok</p>", 9, &written, nullptr);
    CloseHandle(file);
  }
  void TearDown() override {
    DeleteFileW(page.c_str());
    RemoveDirectoryW(folder.c_str());
  }
  static std::string Utf8(const std::wstring& text) { return win32::WideToUtf8(text.c_str()); }

  std::wstring name, folder, page;
};

TEST_F(ChineseFolder, AFileOfAChinesePathIsFoundAndAMissingOneIsNot) {
  EXPECT_TRUE(wkechromium::IsReadableFile(Utf8(page))) << Utf8(page);
  EXPECT_FALSE(wkechromium::IsReadableFile(Utf8(folder + L"\\没有.html")));
}

// The address holds the path's characters (UTF-8, percent-encoded), from the path
// itself and from a name relative to the current folder alike.
TEST_F(ChineseFolder, TheAddressOfAChinesePathHoldsItsCharacters) {
  const std::string tail = "/%E9%A1%B5%E9%9D%A2%E6%B5%8B%E8%AF%95" + std::to_string(GetCurrentProcessId()) +
                           "/%E9%A6%96%E9%A1%B5.html";
  const std::string absolute = wkechromium::FileUrl(Utf8(page));
  EXPECT_EQ(absolute.rfind("file:///", 0), 0u) << absolute;
  ASSERT_GT(absolute.size(), tail.size());
  EXPECT_EQ(absolute.substr(absolute.size() - tail.size()), tail) << absolute;
  wchar_t saved[MAX_PATH + 1] = {};
  GetCurrentDirectoryW(MAX_PATH + 1, saved);
  ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
  const std::string relative = wkechromium::FileUrl("首页.html");
  SetCurrentDirectoryW(saved);
  EXPECT_EQ(relative, absolute);
}

}  // namespace
