#pragma once
// One module's work: the module chosen (an interface path, or none for the
// first known module), the module an operation has open, the log transcript,
// the progress channel and the stop request. Every operation takes the
// session it works in and installs it on the calling thread while it runs,
// so that the layers below (which reach "the one in force") log, report
// progress, stop and choose the device for this session alone. Two sessions
// on two threads work on two modules at once.
//
// A session is used by one thread at a time; request_stop may come from any.
// The process-wide session is the one in force where none is installed: a
// program working on one module at a time may simply use it.
#include <memory>
#include <string>

#include "hid/device_choice.hpp"
#include "hid/transport.hpp"
#include "log/log.hpp"
#include "log/progress.hpp"
#include "ops/outcome.hpp"
#include "platform/stop_request.hpp"

namespace kiv::ops {

// The module an operation works on: opened once at the operation's start and
// kept through its steps. The handle and the identifiers are the slots the
// device library updates when the module comes back after a reset, possibly
// under another identifier.
class OpenModule {
public:
    OpenModule() = default;
    ~OpenModule() { close(); }
    OpenModule(const OpenModule&) = delete;
    OpenModule& operator=(const OpenModule&) = delete;

    // The first known module (or the chosen one); false when none opens.
    bool open_first_known();
    // The module with these identifiers, opened directly; false when it does not open.
    bool open(kiv_dev_id id);
    bool is_open() const { return handle_ != kInvalidHandle; }
    // Whether the last open succeeded (the module may have been lost since).
    bool was_opened() const { return was_opened_; }
    void close();

    kiv_handle& handle() { return handle_; }
    std::uint16_t& vid() { return id_.vid; }
    std::uint16_t& pid() { return id_.pid; }
    kiv_dev_id id() const { return id_; }
    // Where the module is now: its identifiers, interface (empty when it is
    // no longer open) and type.
    ModuleRef ref() const;

private:
    kiv_handle handle_ = kInvalidHandle;
    kiv_dev_id id_;
    bool was_opened_ = false;
};

class Session {
public:
    // A session with a log, progress channel, stop request and device choice of its own.
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The session over the process-wide contexts.
    static Session& process_wide();

    // Chooses the module at `path` (as the system lists it); empty: the first known module.
    void choose_device(const std::string& path);
    const std::string& chosen_device() const { return choice_.path(); }

    Log& log() { return log_; }
    ProgressChannel& progress() { return progress_; }
    platform::StopRequest& stop() { return stop_; }
    DeviceChoice& device_choice() { return choice_; }
    // Asks this session's work to stop at its next safe point; a second request aborts it.
    void request_stop() { stop_.request(); }

    // The module the running operation has open.
    OpenModule& module() { return module_; }

    // Installs the session's log, progress channel, stop request and device
    // choice on the calling thread for the guard's lifetime.
    class Scope {
    public:
        explicit Scope(Session& session);
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ScopedLog log_;
        ScopedProgressChannel progress_;
        platform::ScopedStopRequest stop_;
        ScopedDeviceChoice choice_;
    };

private:
    struct ProcessWide {};
    struct Contexts;
    explicit Session(ProcessWide);
    explicit Session(std::unique_ptr<Contexts> own);

    std::unique_ptr<Contexts> own_;
    Log& log_;
    ProgressChannel& progress_;
    platform::StopRequest& stop_;
    DeviceChoice& choice_;
    OpenModule module_;
};

}  // namespace kiv::ops
