#pragma once
// Starting this program's own file again.

#include <string>
#include <vector>

namespace ts2::platform {

// Starts the running program's file again with the arguments (after its name), with this
// process's environment and current folder and no open files but the standard three. Does not
// wait: a detached thread collects the process when it ends. False when it can't be started.
bool startSelf(const std::vector<std::string>& arguments);

} // namespace ts2::platform
