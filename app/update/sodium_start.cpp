/*
 * Initialises libsodium once through a function-local static; a result of 1, already initialised,
 * counts as success.
 */
#include "app/update/sodium_start.h"

#include <sodium.h>

namespace zelk {

bool ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace zelk
