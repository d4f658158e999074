#pragma once
// The two files the installer program carries, compiled into it at build time, .xz-compressed
// (setup/packed_payloads.h unpacks them).
#include "setup/installer.h"

namespace zelk::setup {

// Views of the packed program and loader in the installer's read-only data.
InstallerPayloads embedded_payloads();

}  // namespace zelk::setup
