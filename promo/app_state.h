// The one program-wide record: the state that more than one part of the program
// reads or writes. Texts are GBK program text; an absent text is the empty text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "win/types.h"

class WkeBrowser;

struct ProcessEntry {
  uint32_t processId = 0;
  std::string exeName;  // file name of the executable, without its folder
  uint64_t startTime = 0;  // when the process started, so that a reused identifier is told apart
};

struct AppStateRecord {
  bool loggedIn = false;
  std::string homepageUrl;
  std::string regionUrl;
  bool paused = false;
  std::string supportQq;
  std::string localVersion;
  std::unique_ptr<WkeBrowser> browser;  // made by InitAppState, freed by ReleaseAppState
  std::string productName;
  std::string versionPath;
  std::string remoteVersion;
  std::vector<ProcessEntry> processList;
  HHOOK messageHook = nullptr;
  int32_t cursor = 0;
  std::string currentLink;
};

// Never destroyed with the process's static objects: the browser object goes only
// through ReleaseAppState (an orderly end), never behind the program's back at exit.
extern AppStateRecord& AppState;

void InitAppState();
void ReleaseAppState();
