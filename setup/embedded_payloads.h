#pragma once
// The two files the installer program carries, compiled into it at build time.
#include "setup/installer.h"

namespace zelk::setup {

// Views of the program and loader bytes in the installer's read-only data.
InstallerPayloads embedded_payloads();

}  // namespace zelk::setup
