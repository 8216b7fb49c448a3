// The login watcher: polls the page address once a second until it leaves the login
// page, then reports the login and slides the browser host out of sight.
#pragma once

// Tick of 登陆时钟.
void LoginTimerTick();

// Takes the window handles the slide works on (user-interface thread); the tick does
// it before it starts the thread.
void PreparePostLoginSlide();

// Worker thread started once after the login: the compact arrangement, then the slide
// of 列表框 to a left edge of 1000 or more.
void PostLoginThread();
