#pragma once
// The files one run of a program names, so that none is lost to another: the
// program's own (the scenario, the state file and its lock, the log file, the
// recording) and its command's (what it reads and writes). A recording on any
// other of them, or a command's output on one of the program's, would have
// one writer truncate or replace what the other holds (the recording gone
// under the command's file, the state saved over a calibration file, a backup
// in the lock's place), and the run would still end as a success. Such a run
// is refused before anything is opened.
#include <filesystem>
#include <string>
#include <vector>

namespace kiv::app {

struct RunFile {
    enum class Use {
        recording,       // --record: started afresh at once, written as the run goes
        program_output,  // the state file, its lock, the log file
        command_output,  // what the command writes
        input,           // read only: the scenario, the replayed recording, what the command reads
    };
    std::string what;  // for the message: "the state file (--sim-state s.json)"
    std::filesystem::path path;
    Use use = Use::input;
};

// The program's own files for these options (an empty option names none).
std::vector<RunFile> program_files(const std::string& scenario, const std::string& state_file,
                                   const std::string& log_file, const std::string& record);

// The first two of `files` that may not be one file, as a usage error (one
// line, without the program's name); empty when there are none. Files are
// compared as files (platform::same_file), not as text.
std::string run_files_clash(const std::vector<RunFile>& files);

}  // namespace kiv::app
