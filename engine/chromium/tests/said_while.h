// What the program's diagnostic output (standard error) received while a piece of a
// test ran: fd 2 goes to a file meanwhile.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

inline std::string SaidWhile(const std::function<void()>& body) {
  std::fflush(stderr);
  char name[] = "/tmp/promo-said-XXXXXX";
  int file = mkstemp(name);
  unlink(name);
  int saved = dup(2);
  dup2(file, 2);
  body();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  char buffer[4096];
  lseek(file, 0, SEEK_SET);
  for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(file);
  return text;
}
