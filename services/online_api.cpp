/*
 * Takes the base class's login result texts from OnlineClient's static function.
 */
#include "services/online_api.hpp"

#include "services/online/online_client.hpp"

namespace services {

std::string Online::result_text(int code) const { return OnlineClient::result_text(code); }

}  // namespace services
