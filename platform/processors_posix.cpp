#include "n64tools/processors.hpp"

#include <sched.h>
#include <thread>

namespace n64tools {

// The processors this process may run on, which a container or taskset may make fewer than
// the machine has.
unsigned usable_processors() {
#ifdef CPU_COUNT
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
#endif
    return std::thread::hardware_concurrency();
}

} // namespace n64tools
