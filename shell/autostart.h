// The launch-at-login facility kept by the running application.
#pragma once

#include "platform/result.h"

namespace corvane::shell {

class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual Result<bool> is_enabled() = 0;
  virtual Result<void> enable() = 0;
  virtual Result<void> disable() = 0;
};

}  // namespace corvane::shell
