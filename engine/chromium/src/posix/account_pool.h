// Chromium's accounts for a program started by root. Every account of the pool is held
// by at most one program at a time: root's lock on a file of its own run folder
// (/run/citypromo/account-<uid>.lock, flock). While a program holds an account, every
// process of that account is its browser's; so before the browser starts and after it
// ends every process of the account can be ended (kill(-1) from a child that drops to
// it) without touching another program's browser.
//
// The pool: the account PROMO_CHROMIUM_USER names, alone; else the product's own
// "citypromo-chromium" followed by "citypromo-chromium-1", "-2" ... as far as they
// exist (scripts/install-deps.sh makes them). Never root, an account of root's group
// or "nobody".
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/unique_fd.h"

namespace wkechromium {

// The product's own account, the first of the pool.
inline constexpr char kDefaultAccount[] = "citypromo-chromium";
// Root's folder for the locks and the profile bases: in /run, where no other account
// can make a name first.
inline constexpr char kRunFolder[] = "/run/citypromo";
// How long a start waits for an account that another program holds.
inline constexpr std::chrono::milliseconds kAccountWait{60000};

class AccountLease;

// Takes the first account of the pool that no other program holds, waiting up to
// `wait` (said in one line) while all of them are held. False, said in one line on
// the diagnostic output, when the pool has no fit account or none came free.
bool TakeAccount(AccountLease& lease, std::chrono::milliseconds wait = kAccountWait);

// One account of the pool, held: the lock goes with this object (or Release).
class AccountLease {
 public:
  AccountLease() = default;
  AccountLease(AccountLease&& other) noexcept = default;
  AccountLease& operator=(AccountLease&& other) noexcept = default;

  bool Held() const { return lock.Valid(); }
  const std::string& Name() const { return name; }
  uid_t Uid() const { return uid; }
  gid_t Gid() const { return gid; }
  void Release();

 private:
  friend bool TakeAccount(AccountLease& lease, std::chrono::milliseconds wait);
  platform::UniqueFd lock;  // the lock goes with its last descriptor
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

// Whether another program holds an account of the pool.
enum class AccountHeld { ByNone, ByAnother };
// Calls `visit` with every other account of the pool (the product's accounts, and the
// one PROMO_CHROMIUM_USER names): one that no program holds is
// held meanwhile (none of its programs lives, so all it left may go); of one that
// another program holds, only what dead programs left may go.
void ForEachOtherAccount(const AccountLease& held, const std::function<void(uid_t, AccountHeld)>& visit);

// Ends every process of the account: a child that drops to it signals all it may
// (kill(-1, SIGKILL)), again until none of the account's processes is left alive
// (bounded). False when the child could not drop to the account or some outlived it.
bool EndAccountProcesses(uid_t uid, gid_t gid);

// Root's run folder, opened (made 0711 when missing): only if it is root's and nobody
// else may write in it. -1 otherwise.
int OpenRunFolder();

}  // namespace wkechromium
