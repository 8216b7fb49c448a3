// FIXME: lifecycle_test.cpp still names the engine tests' former HTTP server (that file
// is being changed elsewhere at the moment); this name goes once it uses the kit's
// server directly, as the other engine tests do.
#pragma once

#include "testing/local_http_server.h"

using LoopbackServer = platform::testing::LocalHttpServer;
