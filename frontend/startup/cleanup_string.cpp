#include "frontend/startup/cleanup_string.hpp"

namespace flarnwick {

namespace {
constexpr std::size_t kMaxNameCharacters = 10;

bool kept(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}
}  // namespace

std::string Cleanup_String_scr(const std::string& text) {
  // Every byte of a UTF-8 character beyond ASCII is 0x80 or more, so a non-ASCII letter is dropped
  // whole and each kept byte is one whole character.
  std::string cleaned;
  for (char c : text) {
    if (cleaned.size() == kMaxNameCharacters) break;
    if (kept(c)) cleaned += c;
  }
  return cleaned;
}

}  // namespace flarnwick
