#pragma once
// libsodium's one-time set-up, for what makes keys and signatures (the release tool, the tests).
// The program's update check does without it (signature.cpp says why).

namespace zelk {

// Safe from any thread, any number of times. False when it failed.
bool ensure_sodium();

}  // namespace zelk
