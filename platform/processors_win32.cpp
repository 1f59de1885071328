#include "n64tools/processors.hpp"

#include <bit>
#include <thread>
#include <windows.h>

namespace n64tools {

// The processors this process may run on, which its affinity may make fewer than the machine
// has.
unsigned usable_processors() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
        return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
    }
    return std::thread::hardware_concurrency();
}

} // namespace n64tools
