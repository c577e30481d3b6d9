/*
 * Drives the tray-icon loss watch through scripted sequences of events and checks each verdict. A
 * Changed step calls changed with whether any tray shows the icon and whether one is about to; a
 * GraceOver step calls grace_over with whether it is shown. Each case gets a fresh TrayIconLoss,
 * since a verdict depends on the steps before it.
 */
#include "shell/families/tray_icon_loss.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::shell {
namespace {

using Verdict = TrayIconLoss::Verdict;

// One thing that happens to the icons, and what the watch must answer.
struct Step {
  // coming is read only by Changed steps; GraceOver steps pass false for it.
  enum { Changed, GraceOver } kind;
  bool shown;
  bool coming;
  Verdict expected;
};

// Lets the case tables write Changed and GraceOver without the Step prefix.
constexpr auto Changed = Step::Changed;
constexpr auto GraceOver = Step::GraceOver;

TEST(TrayIconLoss, BringsTheWindowBackOnceNothingShowsTheIcon) {
  // Lost is answered once for each disappearance: after Lost, further steps answer Nothing until
  // the icon has been shown again; an icon that was never shown can never be lost.
  const std::pair<std::string, std::vector<Step>> cases[] = {
      {"never shown",
       {{Changed, false, false, Verdict::Nothing}, {Changed, false, true, Verdict::Nothing}}},
      {"the last tray goes",
       {{Changed, true, false, Verdict::Nothing},
        {Changed, false, false, Verdict::Lost},
        {Changed, false, false, Verdict::Nothing}}},
      {"moved to another tray within the grace",
       {{Changed, true, false, Verdict::Nothing},
        {Changed, false, true, Verdict::Wait},
        {Changed, true, false, Verdict::Nothing},
        {GraceOver, true, false, Verdict::Nothing}}},
      {"a tray that gave the icon up keeps its place",
       {{Changed, true, false, Verdict::Nothing},
        {Changed, false, true, Verdict::Wait},
        {GraceOver, false, false, Verdict::Lost},
        {GraceOver, false, false, Verdict::Nothing}}},
      {"the tray goes within the grace",
       {{Changed, true, false, Verdict::Nothing},
        {Changed, false, true, Verdict::Wait},
        {Changed, false, false, Verdict::Lost},
        {GraceOver, false, false, Verdict::Nothing}}},
      {"lost, then shown and lost again",
       {{Changed, true, false, Verdict::Nothing},
        {Changed, false, true, Verdict::Wait},
        {GraceOver, false, false, Verdict::Lost},
        {Changed, true, false, Verdict::Nothing},
        {Changed, false, false, Verdict::Lost}}},
  };
  for (const auto& [name, steps] : cases) {
    TrayIconLoss loss;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const Step& step = steps[i];
      // The step's kind picks which of the two methods is called.
      Verdict verdict = step.kind == Changed ? loss.changed(step.shown, step.coming)
                                             : loss.grace_over(step.shown);
      EXPECT_EQ(verdict, step.expected) << name << ", step " << i;
      // waiting must be true after exactly those steps that answered Wait, and false again after
      // any other verdict.
      EXPECT_EQ(loss.waiting(), verdict == Verdict::Wait) << name << ", step " << i;
    }
  }
}

}  // namespace
}  // namespace corvane::shell
