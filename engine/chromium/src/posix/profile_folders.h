// Chromium's profile folders on Linux: one "profile-XXXXXX" per program, holding
// "owner.pid", in a base folder per account (wke-chromium-<uid>) that lies in the
// program's XDG_RUNTIME_DIR, root's run folder or a fresh folder of the temporary
// folder (chromium_process.h says why).
#pragma once

#include <sys/types.h>

#include <string>

namespace wkechromium {

// Where a profile was made.
struct ProfilePlace {
  std::string root;        // the folder that holds the base
  bool freshRoot = false;  // made for this program (mkdtemp): removed at the end
  std::string name;        // the profile's name inside the base
};

// Makes the profile folder of the account, handed to it last, after the profiles of
// its programs that are gone were removed. False, said on the diagnostic output, when
// no private folder can be had.
bool MakeProfile(uid_t accountUid, gid_t accountGid, ProfilePlace& place);
// The profile folder's path.
std::string ProfilePath(const ProfilePlace& place, uid_t uid);
// Removes the profile, descriptor-relative from the base opened without following a
// link and only if it is still the account's private folder, and a fresh root with it
// once empty. The place is empty after.
void RemoveProfile(ProfilePlace& place, uid_t uid);

// Whether a profile without an owner record goes (a start cut short) or stays (it may
// be one that another program is making).
enum class Unrecorded { Go, Stay };
// Removes the profiles of the account whose program is gone (killed without its end),
// as a start does for its own account: for an account that another program holds,
// only those with an owner record.
void RemoveAbandonedProfilesOf(uid_t uid, Unrecorded unrecorded);

// The folder that holds the profiles of an account: in the program's XDG_RUNTIME_DIR or
// root's run folder (with neither, in a fresh folder of the temporary folder, which this
// names with its pattern).
std::string ProfileBase(uid_t uid);

}  // namespace wkechromium
