/*
 * Puts a recording or a replaying HID backend in force for the life of one session object. Both
 * factories do everything that can fail with a message first and only then install anything, so a
 * null return leaves the backend, clock and placeholder switches as they were. A session holds
 * either a recorder or a replayer, and finish() asks whichever exists for its outcome. The
 * destructor undoes the installation.
 */
#include "traffic_session.hpp"

#include "config/algo_param.hpp"
#include "fwupdate/default_model_cfg_file.hpp"
#include "platform/input_file.hpp"
#include "platform/output_file.hpp"
#include "platform/path_text.hpp"
#include "platform/stream_file.hpp"

namespace kiv::app {

bool TrafficSession::check_record_target(const std::filesystem::path& file, std::string* error) {
    std::string why;
    if (platform::check_output_target(file, &why)) return true;
    // "cannot write FILE: it is a FIFO" as "cannot write the recording FILE: it is a FIFO".
    const std::string said = "cannot write ";
    // A reason without the expected prefix is kept whole after the new wording, so no detail is
    // lost.
    if (error)
        *error = "cannot write the recording " + (why.starts_with(said) ? why.substr(said.size()) : why);
    return false;
}

std::unique_ptr<TrafficSession> TrafficSession::record(const std::filesystem::path& file, bool simulated,
                                                       std::string* error) {
    if (!check_record_target(file, error)) return nullptr;
    std::FILE* out = platform::open_stream_file(file, "wb");
    if (!out) {
        if (error) *error = "cannot write the recording " + platform::path_text(file);
        return nullptr;
    }
    // The constructor is private, which std::make_unique cannot reach, hence the plain new.
    std::unique_ptr<TrafficSession> s(new TrafficSession);
    s->file_ = file;
    // The backend in force is fetched before the recorder is installed, so the recorder wraps the
    // earlier backend and not itself.
    s->recorder_ = std::make_unique<platform::HidRecordBackend>(platform::hid_backend(), out, simulated);
    s->installed_ = std::make_unique<platform::ScopedHidBackend>(*s->recorder_);
    return s;
}

std::unique_ptr<TrafficSession> TrafficSession::replay(const std::filesystem::path& file,
                                                       std::string* error) {
    std::string text;
    std::string why;
    if (!platform::read_input_file(file, platform::kMaxHidRecordingBytes, text, &why)) {
        if (error) *error = "cannot read the recording: " + why;
        return nullptr;
    }
    platform::HidRecording recording;
    if (!platform::parse_hid_recording(text, recording, &why)) {
        if (error) *error = "cannot use the recording " + platform::path_text(file) + ": " + why;
        return nullptr;
    }
    std::unique_ptr<TrafficSession> s(new TrafficSession);
    s->file_ = file;
    // The flag has to be read here, because the recording is moved into the replayer below.
    if (recording.simulated) {
        allow_placeholder_model_cfg_tables(true);
        allow_placeholder_algo_param_def(true);
        s->placeholders_ = true;
    }
    s->clock_ = std::make_unique<platform::VirtualClock>();
    s->clock_installed_ = std::make_unique<platform::ScopedClock>(*s->clock_);
    s->replayer_ = std::make_unique<platform::HidReplayBackend>(std::move(recording), *s->clock_);
    s->installed_ = std::make_unique<platform::ScopedHidBackend>(*s->replayer_);
    return s;
}

TrafficSession::~TrafficSession() {
    // The backend goes out of force before the placeholders are withdrawn; the remaining members
    // then go in reverse order of declaration, the replayer before the clock it refers to.
    installed_.reset();
    if (placeholders_) {
        allow_placeholder_model_cfg_tables(false);
        allow_placeholder_algo_param_def(false);
    }
}

bool TrafficSession::finish(std::string* error) {
    if (recorder_ && !recorder_->finish()) {
        if (error) *error = "the recording " + platform::path_text(file_) + " could not be written whole";
        return false;
    }
    if (replayer_) {
        const std::string verdict = replayer_->verdict();
        // An empty verdict means the replay matched.
        if (!verdict.empty()) {
            if (error) *error = verdict + " (" + platform::path_text(file_) + ")";
            return false;
        }
    }
    return true;
}

}  // namespace kiv::app
