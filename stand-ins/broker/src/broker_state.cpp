/*
 * Creates the process-wide state on first use and hands out the same object afterwards.
 */
#include "broker_state.h"

namespace qor_broker {

State& S() {
  static State* state = new State;
  return *state;
}

}  // namespace qor_broker
