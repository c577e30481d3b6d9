// When the tray icon counts as lost, so that a main window hidden to it is brought back
// within reach. An icon that never showed is nothing new. One that a tray may still take
// (a tray is there but has not shown it yet) is given a short grace, after which it is
// lost if nothing shows it by then: a tray may give up the icon and keep its place on the
// screen, and nothing else would tell.
#pragma once

namespace corvane::shell {

class TrayIconLoss {
 public:
  enum class Verdict {
    Nothing,  // nothing to do
    Lost,     // the icon is gone: bring the window back
    Wait,     // give the grace, then call grace_over()
  };

  // The icons' state changed: `shown` whether a tray shows one, `coming` whether a tray
  // may still show one.
  Verdict changed(bool shown, bool coming);
  // The grace a Wait asked for ended.
  Verdict grace_over(bool shown);
  bool waiting() const { return waiting_; }

 private:
  bool was_shown_ = false;
  bool waiting_ = false;
};

}  // namespace corvane::shell
