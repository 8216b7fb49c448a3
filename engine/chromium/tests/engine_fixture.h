// A started engine with one view, shared by the tests of one process, and helpers
// that load fixture pages and run scripts the way the program does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine_module.h"
#include "testing/local_http_server.h"

class EngineFixture : public ::testing::Test {
 public:
  static EngineModule wke;

 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // Loads a URL and waits (bounded) until the engine says the load is complete.
  bool LoadAndWait(const std::string& url, int timeoutMs = 15000);
  // Waits until the view's address is `url` and its load is complete.
  bool WaitForUrl(const std::string& url, int timeoutMs = 15000);
  std::string RunText(const std::string& script);
  int RunInt(const std::string& script);

  static std::unique_ptr<platform::testing::LocalHttpServer> server;
  static wkeWebView view;
};
