// Where the configuration password comes from: the operator's setting
// (PROMO_CONFIG_PASSWORD) first; where the system keeps secrets for the user
// (Windows), the password kept for this account, else the person is asked for it in
// a dialog, up to three times, and a password that opens the file is kept.
#pragma once

#include <optional>
#include <string>

#include "app/config_file.h"
#include "services/bytes.h"

enum class PasswordOutcome {
  Opened,        // the fields are there
  Damaged,       // the file cannot be a configuration file whatever the password
  NoPassword,    // no setting, and nobody can be asked
  Refused,       // the operator's setting does not open it (wrong or damaged: the cipher cannot tell)
  WrongThrice,   // the person's three passwords did not open it
  Cancelled,     // the person cancelled the dialog
};

struct OpenedConfiguration {
  PasswordOutcome outcome = PasswordOutcome::Damaged;
  std::optional<ConfigurationFields> fields;
};

// Deciphers the file image with the password from where it is (see above). product
// names the place of the kept password.
OpenedConfiguration OpenConfiguration(const services::Bytes& file, const std::string& product);

// The kept password's name among the user's secrets.
extern const char kKeptPasswordName[];
