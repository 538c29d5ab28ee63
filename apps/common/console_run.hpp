#pragma once
// What both console front ends do around their windows, from the options to
// the exit status: the log's output, the simulated module, the module's
// traffic recorded or replayed; and once the windows' loop has ended, the
// recording finished (or the replay's verdict taken), the simulated module's
// state saved and the exit status settled. A replay that differed from its
// recording, or a recording that could not be written whole, is said and
// fails the run (status 1). Unattended, status 0 says that the start-up Reset
// succeeded, and nothing else does: a failed Reset is 1 (also when the program,
// lingering after it, is stopped from outside), a stop before the Reset had
// an outcome 128 + the signal (130 after SIGINT, 143 after SIGTERM), as a
// shell reports a program a signal ended. A state that could not be saved
// turns 0 into 1, and is said together with the Reset's success, so that the
// operator knows what the module holds and what was lost.
#include <functional>
#include <memory>
#include <string>

#include "console_options.hpp"
#include "log_output.hpp"
#include "sim_session.hpp"
#include "traffic_session.hpp"

namespace kiv::app {

// How the windows' loop ended, and what the start-up Reset had done by then.
struct LoopEnd {
    int status = 0;                    // the loop's own: 0, or 1 after an unexpected error
    int stop_signal = 0;               // the signal (SIGINT, SIGTERM) that ended the loop; 0 when none did
    bool reset_failed_before = false;  // a Reset had failed when the loop ended: the program lingered
    bool reset_succeeded = false;      // the last Reset succeeded, once every command has returned
};

class ConsoleRun {
public:
    static constexpr int kExitFailed = 1;
    static constexpr int kExitUsage = 2;
    static constexpr int kExitSignalBase = 128;

    // Says one error line, after the program's name ("kivconsole: ").
    using Say = std::function<void(const std::string& text)>;

    // Starts what the options ask for. Null, with *status the program's exit
    // status, when something cannot start (said through `say`): 2 for what
    // the command line names wrongly (a log file, scenario or recording that
    // cannot be used; a recording that is no regular file or is another file
    // of the run, as the state file, its lock, the log file or, with
    // --service, one of the console's own files), 1 for a state file that
    // cannot be used. Nothing is opened before those checks. While it waits
    // for another program to finish with the state file it says so through
    // `note` (`say` when none is given), which must not wait for anybody to
    // read it: the front end takes a stop signal as the system does
    // meanwhile (nothing is loaded yet).
    static std::unique_ptr<ConsoleRun> start(const ConsoleOptions& options, Say say, int* status,
                                             Say note = {});

    ~ConsoleRun();
    ConsoleRun(const ConsoleRun&) = delete;
    ConsoleRun& operator=(const ConsoleRun&) = delete;

    // After the windows' loop ended (and every command has returned):
    // finishes the recording or the replay, saves the simulated modules and
    // gives the program's exit status.
    int finish(const LoopEnd& end);

private:
    ConsoleRun(const ConsoleOptions& options, Say say);

    bool service_;
    Say say_;
    LogOutput log_output_;
    std::unique_ptr<SimSession> sim_;
    std::unique_ptr<TrafficSession> traffic_;  // over the simulated module's backend: ends first
};

}  // namespace kiv::app
