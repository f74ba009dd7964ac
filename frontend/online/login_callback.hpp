#pragma once

namespace flarnwick {

class Flarnwick;

// The completion of every guest login: submits the best score on success, shows the refusal
// otherwise. The client calls it from within its per-frame step, once per login answer.
void Online_login_callback_scr(Flarnwick& game, int result);

}  // namespace flarnwick
