#include "shell/families/tray_icon_loss.h"

namespace corvane::shell {

TrayIconLoss::Verdict TrayIconLoss::changed(bool shown, bool coming) {
  if (shown) {
    was_shown_ = true;
    waiting_ = false;
    return Verdict::Nothing;
  }
  if (!was_shown_) return Verdict::Nothing;
  if (coming) {
    waiting_ = true;
    return Verdict::Wait;
  }
  was_shown_ = false;
  waiting_ = false;
  return Verdict::Lost;
}

TrayIconLoss::Verdict TrayIconLoss::grace_over(bool shown) {
  if (!waiting_) return Verdict::Nothing;
  waiting_ = false;
  // A tray that is still there but shows nothing shows nothing: the icon is lost.
  if (shown) return Verdict::Nothing;
  was_shown_ = false;
  return Verdict::Lost;
}

}  // namespace corvane::shell
