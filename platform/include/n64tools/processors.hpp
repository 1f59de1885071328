#pragma once

namespace n64tools {

// How many processors this process may run on, which a container, taskset or affinity mask
// may make fewer than the machine has; 0 when the system does not tell.
unsigned usable_processors();

} // namespace n64tools
