/*
 * Lists the files a run names and finds the first pair that must not be one file. program_files()
 * turns the options into entries with a use and a wording for the message; the caller may append
 * its own, and run_files_clash() compares the whole list pair by pair.
 */
#include "run_files.hpp"

#include "platform/output_file.hpp"
#include "platform/path_text.hpp"
#include "sim_session.hpp"

namespace kiv::app {

namespace {

// Symmetric in its arguments, so the order of the list does not change the verdict.
bool may_not_meet(const RunFile& a, const RunFile& b) {
    using Use = RunFile::Use;
    if (a.use == Use::recording || b.use == Use::recording) return true;
    return (a.use == Use::program_output && b.use == Use::command_output) ||
           (a.use == Use::command_output && b.use == Use::program_output);
}

}  // namespace

std::vector<RunFile> program_files(const std::string& scenario, const std::string& state_file,
                                   const std::string& log_file, const std::string& record) {
    using Use = RunFile::Use;
    std::vector<RunFile> files;
    if (!record.empty())
        files.push_back(
            {"the recording (--record " + record + ")", platform::utf8_path(record), Use::recording});
    if (!scenario.empty())
        files.push_back({"the scenario (--sim=" + scenario + ")", platform::utf8_path(scenario), Use::input});
    if (!state_file.empty()) {
        const std::filesystem::path state = platform::utf8_path(state_file);
        files.push_back({"the state file (--sim-state " + state_file + ")", state, Use::program_output});
        // Comes from the same function SimSession::start locks with, so the path compared is the
        // path locked.
        const std::filesystem::path lock = SimSession::lock_path(state);
        files.push_back(
            {"the state file's lock (" + platform::path_text(lock) + ")", lock, Use::program_output});
    }
    if (!log_file.empty())
        files.push_back(
            {"the log file (--log " + log_file + ")", platform::utf8_path(log_file), Use::program_output});
    return files;
}

std::string run_files_clash(const std::vector<RunFile>& files) {
    // Each pair is met once. With --record s.json.lock --sim-state s.json the list is recording,
    // state file, lock: the recording and the state file differ, the recording and the lock match
    // and are reported.
    for (std::size_t i = 0; i < files.size(); ++i)
        for (std::size_t j = i + 1; j < files.size(); ++j) {
            const RunFile& a = files[i];
            const RunFile& b = files[j];
            if (a.path.empty() || b.path.empty() || !may_not_meet(a, b)) continue;
            if (platform::same_file(a.path, b.path))
                return a.what + " and " + b.what + " would be one file; give each its own name.";
        }
    return {};
}

}  // namespace kiv::app
