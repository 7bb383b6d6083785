// The once-a-frame exchange of ship state in lock-step.
#pragma once

namespace starwake {

void exchangeFrame();

}  // namespace starwake
