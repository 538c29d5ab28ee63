#pragma once
// What both console front ends do around their windows, from the options to
// the exit status: the log's output, the simulated module, the module's
// traffic recorded or replayed; and once the windows' loop has ended, the
// recording finished (or the replay's verdict taken), the simulated module's
// state saved and the exit status settled. A replay that differed from its
// recording, or a recording that could not be written whole, is said and
// fails the run (status 1). Unattended, status 0 says that the start-up Reset
// succeeded: a state that could not be saved turns it into 1, and is said
// together with the Reset's success, so that the operator knows what the
// module holds and what was lost.
#include <functional>
#include <memory>
#include <string>

#include "console_options.hpp"
#include "log_output.hpp"
#include "sim_session.hpp"
#include "traffic_session.hpp"

namespace kiv::app {

class ConsoleRun {
public:
    static constexpr int kExitFailed = 1;
    static constexpr int kExitUsage = 2;

    // Says one error line, after the program's name ("kivconsole: ").
    using Say = std::function<void(const std::string& text)>;

    // Starts what the options ask for. Null, with *status the program's exit
    // status, when something cannot start (said through `say`): 2 for what
    // the command line names wrongly (a log file, scenario or recording that
    // cannot be used; a recording that is no regular file or is another file
    // of the run, as the state file, its lock, the log file or, with
    // --service, one of the console's own files), 1 for a state file that
    // cannot be used. Nothing is opened before those checks.
    static std::unique_ptr<ConsoleRun> start(const ConsoleOptions& options, Say say, int* status);

    ~ConsoleRun();
    ConsoleRun(const ConsoleRun&) = delete;
    ConsoleRun& operator=(const ConsoleRun&) = delete;

    // After the windows' loop ended with `loop_status` (and every command has
    // returned): finishes the recording or the replay, saves the simulated
    // modules and gives the program's exit status.
    int finish(int loop_status);

private:
    ConsoleRun(const ConsoleOptions& options, Say say);

    bool service_;
    Say say_;
    LogOutput log_output_;
    std::unique_ptr<SimSession> sim_;
    std::unique_ptr<TrafficSession> traffic_;  // over the simulated module's backend: ends first
};

}  // namespace kiv::app
