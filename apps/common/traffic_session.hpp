#pragma once
// A module's traffic recorded or replayed, behind both programs' --record and
// --replay: while the session lives, the HID backend in force (the system's,
// or the simulated module's) is wrapped by a recording one, or replaced by one
// that answers from a recording on a virtual clock.
//
// A replay of a recording made with the simulated module lets the built-in
// placeholder tables stand in, as --sim does, so that it runs as the recording did.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.hpp"
#include "platform/hid_backend.hpp"
#include "platform/hid_record_backend.hpp"
#include "platform/hid_replay_backend.hpp"

namespace kiv::app {

class TrafficSession {
public:
    // Whether `file` can take a recording: a regular file (a link to one
    // counts) or a new name in an existing folder, both writable. A FIFO, a
    // device, a directory or a socket is refused without being opened (a FIFO
    // nobody reads would hold the program for ever). False and *error then.
    static bool check_record_target(const std::filesystem::path& file, std::string* error);
    // Records every call to the backend in force into `file` (started afresh);
    // `simulated`: that backend is the simulated module's. Null and *error set
    // when the file cannot be written (check_record_target first).
    static std::unique_ptr<TrafficSession> record(const std::filesystem::path& file, bool simulated,
                                                  std::string* error);
    // Answers every call from the recording in `file`. Null and *error set when
    // it cannot be read or is no recording this program reads.
    static std::unique_ptr<TrafficSession> replay(const std::filesystem::path& file, std::string* error);

    ~TrafficSession();
    TrafficSession(const TrafficSession&) = delete;
    TrafficSession& operator=(const TrafficSession&) = delete;

    // After the command: finishes the recording, or tells whether the replay
    // went as recorded. False and *error set when the recording could not be
    // written whole, or the replay differed from the recording.
    bool finish(std::string* error);

private:
    TrafficSession() = default;

    std::filesystem::path file_;
    std::unique_ptr<platform::HidRecordBackend> recorder_;
    std::unique_ptr<platform::VirtualClock> clock_;
    std::unique_ptr<platform::ScopedClock> clock_installed_;
    std::unique_ptr<platform::HidReplayBackend> replayer_;
    std::unique_ptr<platform::ScopedHidBackend> installed_;
    bool placeholders_ = false;
};

}  // namespace kiv::app
