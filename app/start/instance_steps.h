#pragma once
// The real instance decision, for both the one-process program and the Linux program's small
// first stage: the port claimed or the start URL handed over, and the box for a foreign holder.
#include <functional>
#include <optional>
#include <string>

#include "app/core/single_instance.h"
#include "app/core/start_role.h"
#include "platform/net.h"

namespace zelk {

using WarningMessage = std::function<void(const std::string& caption, const std::string& text)>;

// The claim keeps the listener in `listener`, which must outlive the steps.
InstanceSteps program_instance_steps(std::optional<platform::Listener>& listener, WarningMessage show_warning_message);

}  // namespace zelk
