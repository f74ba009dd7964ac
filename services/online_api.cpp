#include "services/online_api.hpp"

namespace services {

std::string Online::result_text(int code) const {
  switch (code) {
    case 1: return "A password is required when logging in to an account!";
    case 2: return "You can't login with a password when the account doesn't exists. Please register first!";
    case 3: return "Wrong password!";
    case 4: return "Player limit is reached!";
    case 5: return "You can't login twice with the same name!";
    case 7: return "You have been banned from this game! (contact admin/developer for more info)";
    case 8: return "You have been banned from the service! (contact admin/developer for more info)";
    case 11: return "Username contains invalid characters";
    case 12: return "The username has already been used in the highscores";
    case 13: return "Could not connect to server";
    default: return "Unknown errorcode " + std::to_string(code);
  }
}

}  // namespace services
