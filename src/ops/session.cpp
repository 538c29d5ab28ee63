/*
 * Ties a session to four contexts by reference, either a set it owns or the process-wide one, so
 * operations use both kinds alike. A Scope built from a session installs those four on the calling
 * thread. OpenModule keeps one device handle and closes it before opening another.
 */
#include "ops/session.hpp"

namespace kiv::ops {

struct Session::Contexts {
    Log log;
    ProgressChannel progress;
    platform::StopRequest stop;
    DeviceChoice choice;
};

bool OpenModule::open_first_known() {
    close();
    id_ = {};
    handle_ = kiv_chk_dev(&id_);
    was_opened_ = is_open();
    return was_opened_;
}

bool OpenModule::open(kiv_dev_id id) {
    close();
    id_ = id;
    handle_ = kiv_open_dev(id.vid, id.pid);
    was_opened_ = is_open();
    return was_opened_;
}

void OpenModule::close() {
    kiv_close_dev(handle_);
    handle_ = kInvalidHandle;
}

ModuleRef OpenModule::ref() const { return {id_, open_device_path(handle_), module_type_label(id_.pid)}; }

Session::Session() : Session(std::make_unique<Contexts>()) {}

// own_ is declared ahead of the references, so it is initialised before they bind into it; moving
// it below them would break this.
Session::Session(std::unique_ptr<Contexts> own)
    : own_(std::move(own)),
      log_(own_->log),
      progress_(own_->progress),
      stop_(own_->stop),
      choice_(own_->choice) {}

Session::Session(ProcessWide)
    : log_(process_log()),
      progress_(process_progress()),
      stop_(platform::process_stop_request()),
      choice_(process_device_choice()) {}

// Defined here, where Contexts is complete, as deleting it through unique_ptr requires.
Session::~Session() = default;

Session& Session::process_wide() {
    static Session session{ProcessWide{}};
    return session;
}

void Session::choose_device(const std::string& path) { choice_.choose(path); }

Session::Scope::Scope(Session& session)
    : log_(session.log_), progress_(session.progress_), stop_(session.stop_), choice_(session.choice_) {}

}  // namespace kiv::ops
