// The module's answers: byte 0 picks the operation, the rest are the answers
// to its get reports, in order (module_answers.hpp).
#include <cstddef>
#include <cstdint>

#include "log/log.hpp"
#include "module_answers.hpp"
#include "platform/clock.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kiv;
    if (size == 0) return 0;
    const auto op =
        static_cast<fuzz::ModuleOperation>(data[0] % static_cast<int>(fuzz::ModuleOperation::count));
    // Busy and not-ready answers make the library wait: on virtual time, free.
    platform::VirtualClock clock;
    platform::ScopedClock use_clock(clock);
    fuzz::ReplayBackend backend({data + 1, size - 1});
    platform::ScopedHidBackend use_backend(backend);
    fuzz::run_module_operation(op);
    log_clear();
    return 0;
}
