#include "frontend/online/login_key.hpp"

#include <array>
#include <cstdint>
#include <fstream>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/random.h>
#endif

#include "engine/storage.hpp"
#include "game/setup_globals.hpp"
#include "services/online_api.hpp"

namespace flarnwick {

namespace {
constexpr std::size_t kKeyLength = 32;
// 64 characters, so that each random byte picks one evenly through its low six bits.
constexpr char kKeyAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
static_assert(sizeof kKeyAlphabet - 1 == 64);

bool random_bytes(std::uint8_t* out, std::size_t n) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::getrandom(out + got, n - got, 0);
    if (r <= 0) break;
    got += std::size_t(r);
  }
  if (got == n) return true;
#endif
  std::ifstream urandom("/dev/urandom", std::ios::binary);
  return bool(urandom.read(reinterpret_cast<char*>(out), std::streamsize(n)));
}
}  // namespace

std::string make_login_key() {
  std::array<std::uint8_t, kKeyLength> bytes{};
  if (!random_bytes(bytes.data(), bytes.size())) return "";
  std::string key;
  for (std::uint8_t b : bytes) key += kKeyAlphabet[b & 63];
  return key;
}

std::string stored_login_key(const engine::Storage& storage, const std::string& unsaved) {
  engine::IniFile ini(storage, kSettingsFile);
  std::string key = ini.read_string(kSettingsSection, kLoginKeySetting, "");
  if (services::is_login_key(key)) return key;
  if (!key.empty()) storage.log("online: the stored login key cannot be used; storing another");
  key = services::is_login_key(unsaved) ? unsaved : make_login_key();
  if (key.empty()) {
    storage.log("online: no random source for a login key; logging in without one");
    return key;
  }
  ini.write_string(kSettingsSection, kLoginKeySetting, key);
  ini.close();
  return key;
}

}  // namespace flarnwick
