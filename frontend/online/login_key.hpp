// The player's login key: a secret made once from the system's random source, kept in settings.ini
// beside the player name and sent with every login, so that the leaderboard service lets nobody
// else log in under the player's name. It is never written to the log.
#pragma once

#include <string>

namespace engine {
class Storage;
}

namespace flarnwick {

// Its key in the settings file's section.
inline constexpr const char* kLoginKeySetting = "login_key";

// A new key: 32 characters of A-Z, a-z, 0-9, '_' and '-'; empty when the system's random source
// cannot be read.
std::string make_login_key();

// The key stored in the settings file. When none is stored, or one that cannot travel, `unsaved`
// is stored (a key of this session that the file lost or could not take), else a new one made
// for it; a stored one that cannot travel is replaced with a log line. Empty when no key could be
// made.
std::string stored_login_key(const engine::Storage& storage, const std::string& unsaved = "");

}  // namespace flarnwick
