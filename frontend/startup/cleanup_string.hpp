// The player-name cleaner.
#pragma once

#include <string>

namespace flarnwick {

// Keeps only the ASCII letters, digits and underscores of a typed UTF-8 name, at most the first 10
// of them. Characters count as characters, not bytes; the result may be empty.
std::string Cleanup_String_scr(const std::string& text);

}  // namespace flarnwick
