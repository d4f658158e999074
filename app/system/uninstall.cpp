/*
 * Runs an uninstall from the steps it is given: question, closing the running instance, removals,
 * last removals, tidying and the final box. One flag, `complete`, runs through it all and decides
 * the box and the outcome.
 */
#include "app/system/uninstall.h"

namespace zelk {
namespace {

bool remove_all(const std::vector<Removal>& removals, const UninstallSteps& steps) {
  bool all = true;
  for (const Removal& removal : removals) {
    // A removal without a function counts as failed. The loop goes on after a failure, so one
    // stuck item does not keep the others.
    if (removal.remove && removal.remove()) continue;
    all = false;
    if (steps.report_failure) steps.report_failure("ZelkVoice uninstall: could not remove " + removal.name);
  }
  return all;
}

}  // namespace

UninstallOutcome run_uninstall(const UninstallSteps& steps, bool quiet) {
  if (!quiet && !steps.dialogs.ask(uninstall_question)) return UninstallOutcome::cancelled;

  bool complete = true;
  if (steps.close_running_instance && !steps.close_running_instance()) {
    // Whatever it holds would stay, and it may write its entries again: leave everything as it is.
    complete = false;
    if (steps.report_failure) steps.report_failure("ZelkVoice uninstall: the running ZelkVoice did not close");
  } else {
    complete = remove_all(steps.removals, steps);
    // The call stands left of && so that the data is still removed after an earlier failure.
    if (!quiet && steps.dialogs.ask(web_view_data_question)) complete = remove_all({steps.web_view_data}, steps) && complete;
    // One after the other, each only when everything before went.
    for (const Removal& removal : steps.last) {
      // If the first of these fails, the second is not tried.
      if (complete) complete = remove_all({removal}, steps);
    }
    if (steps.finish) steps.finish();
  }

  if (!quiet) {
    if (complete) {
      steps.dialogs.tell(uninstalled_text);
    } else {
      steps.dialogs.warn(uninstall_incomplete_text);
    }
  }
  return complete ? UninstallOutcome::removed : UninstallOutcome::incomplete;
}

int uninstall_exit_code(UninstallOutcome outcome) { return outcome == UninstallOutcome::incomplete ? 1 : 0; }

}  // namespace zelk
