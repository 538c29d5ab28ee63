#include "ops/firmware_update.hpp"

#include <cstdio>
#include <string>

#include "fwupdate/check_failure.hpp"
#include "fwupdate/fw_update.hpp"
#include "fwupdate/normal_update.hpp"
#include "fwupdate/update_plan.hpp"
#include "fwupdate/update_progress.hpp"
#include "kivlib/device_control.hpp"
#include "kivlib/mode_switch.hpp"
#include "kivlib/version_str.hpp"
#include "ops/firmware_image.hpp"
#include "ops/operation.hpp"
#include "platform/stop_request.hpp"

namespace kiv::ops {

namespace {

constexpr const char* kDone = "Update kiv firmware done.\r\n";
constexpr const char* kFailed = "Fail to update kiv firmware.\r\n";

// What the update was doing at `step` (an UpdateStep value; 0 before any), for a failure's sentence.
const char* doing(int step) {
    switch (static_cast<UpdateStep>(step)) {
        case UpdateStep::check_type:
            return "settling the update type";
        case UpdateStep::load_builder:
            return "installing the flash builder";
        case UpdateStep::builder_running:
        case UpdateStep::write_layout:
            return "writing the flash layout";
        case UpdateStep::check_layout:
            return "checking the flash layout";
        case UpdateStep::layout_written:
        case UpdateStep::prepare:
            return "preparing the normal code update";
        case UpdateStep::switch_to_update:
            return "switching to update mode";
        case UpdateStep::write_code:
            return "writing the normal code";
        case UpdateStep::code_written:
        case UpdateStep::switch_to_normal:
            return "switching back to normal mode";
    }
    return "starting";
}

// Notes the last step the update reported while passing every event on to
// the sink installed before (the front end's progress display).
class StepTap {
public:
    explicit StepTap(ProgressChannel& channel) : channel_(channel) {
        outer_ = channel_.set_sink([this](const ProgressEvent& e) {
            if (e.kind == ProgressEvent::Kind::step) last_step_ = e.step;
            if (outer_) outer_(e);
        });
    }
    ~StepTap() { channel_.set_sink(outer_); }
    StepTap(const StepTap&) = delete;
    StepTap& operator=(const StepTap&) = delete;
    int last_step() const { return last_step_; }

private:
    ProgressChannel& channel_;
    ProgressSink outer_;
    int last_step_ = 0;
};

// Whether version text `a` is older than `b`; false when either cannot be read.
bool older(const std::string& a, const std::string& b) {
    std::uint64_t va = 0, vb = 0;
    if (!parse_fw_ver(&va, a) || !parse_fw_ver(&vb, b)) return false;
    return va < vb;
}

// The module's version strings when it runs its normal code; none otherwise.
std::optional<Versions> normal_code_versions(kiv_handle handle) {
    std::uint32_t mode = 0;
    kiv_ver_str record;
    if (!kiv_get_fw_mode(handle, &mode) || mode != fw_mode::normal || !get_ver_str(handle, &record))
        return std::nullopt;
    return Versions{record.text(ver_which::boot), record.text(ver_which::normal),
                    record.text(ver_which::update)};
}

// Asks the module, found again if the update lost it, which mode it was left
// in. A stop request is set aside for it (not cleared: other modules' work
// on other threads still has to stop): the module's answer is what counts now.
std::optional<FirmwareMode> mode_left_in(OpenModule& module) {
    const platform::StopRequestsSetAside asking_anyway;
    if (!module.is_open() && !module.open_first_known()) return std::nullopt;
    std::uint32_t answer = 0;
    if (!read_module_mode(module.handle(), module.id(), &answer)) return std::nullopt;
    return firmware_mode_of(answer);
}

// What the update wrote into the module's version-string record: the image's
// normal code version into the module's record; a flash layout update first
// puts the image's whole record in place.
std::optional<Versions> versions_written(UpdateKind kind, const LoadedImage& image,
                                         const std::optional<Versions>& before) {
    if (kind == UpdateKind::flash_layout) return image.versions;
    if (!before) return std::nullopt;
    Versions after = *before;
    after.normal = image.versions.normal;
    return after;
}

}  // namespace

std::string repeat_update(UpdateKind kind) {
    return kind == UpdateKind::flash_layout ? "update_firmware flash_layout" : "update_firmware normal_code";
}

Outcome update_firmware(Session& session, UpdateKind kind, const ChooseImage& choose,
                        const UpdateOptions& options) {
    Operation op(session);
    Outcome outcome;
    if (!op.open_first_known(outcome, kFailed)) return outcome;
    OpenModule& m = op.module();

    const std::optional<std::filesystem::path> path = choose ? choose(m.ref()) : std::nullopt;
    if (!path) {
        op.fail(outcome, ErrorCode::interrupted, "No image file was chosen; nothing was done.", {});
        return outcome;
    }
    const int type = kind == UpdateKind::flash_layout ? update_type::flash_layout : update_type::normal;

    // The image is read and verified whole before anything is sent to the module.
    std::string why;
    // It stays open until the update has returned.
    const platform::InputFilePtr file = open_image_file(*path, &why);
    if (!file) {
        op.fail(outcome, ErrorCode::file_unreadable, why, kFailed);
        return outcome;
    }
    if (refuse_flash_layout_of_legacy_module(m.vid(), m.pid(), type)) {
        char text[128];
        std::snprintf(
            text, sizeof text,
            "The module %04x:%04x takes no flash layout update; only its normal code can be updated.",
            m.vid(), m.pid());
        op.fail(outcome, ErrorCode::module_refused, text, kFailed);
        return outcome;
    }
    FileImageSource source(file.get());
    const auto loaded = load_image_from(source, *path, image_kind_for(m.id()), m.id());
    if (!loaded.ok()) {
        op.fail(outcome, loaded.outcome.error, loaded.outcome.message, kFailed);
        return outcome;
    }
    const LoadedImage& image = loaded.value;

    // The downgrade check: decided before anything is written.
    if (!options.allow_older) {
        outcome.versions_before = normal_code_versions(m.handle());
        if (outcome.versions_before && older(image.versions.normal, outcome.versions_before->normal)) {
            op.fail(outcome, ErrorCode::image_older,
                    "The image's normal code " + image.versions.normal + " is older than the module's " +
                        outcome.versions_before->normal + "; nothing was written.",
                    kFailed);
            return outcome;
        }
    }

    CheckFailureNote refused;
    StepTap steps(session.progress());
    const bool ok =
        image.kind == ImageKind::legacy
            ? update_normal_code_legacy_open(m.handle(), m.vid(), m.pid(), *image.legacy)
            : run_update_type(m.handle(), m.vid(), m.pid(), *image.full, type, options.flash_builder);
    if (ok) {
        outcome.versions_after = versions_written(kind, image, outcome.versions_before);
        outcome.left_in = FirmwareMode::normal;
        op.succeed(outcome, kDone);
        return outcome;
    }

    ErrorCode code = ErrorCode::io_error;
    std::string message;
    if (refused.kind() == CheckKind::does_not_fit) {
        code = ErrorCode::file_does_not_fit;
        message = refused.message();
    } else if (refused.kind() != CheckKind::none) {
        // The flash builder file or a default model configuration table file.
        code = ErrorCode::file_unreadable;
        message = refused.message();
    } else if (platform::stop_level() != platform::StopLevel::none) {
        code = ErrorCode::interrupted;
        message = "A stop request ended the update.";
    } else if (!m.is_open()) {
        code = ErrorCode::module_lost;
        message =
            std::string("The module did not come back after a reset while ") + doing(steps.last_step()) + ".";
    } else {
        message = std::string("The update failed while ") + doing(steps.last_step()) + ".";
    }
    const ModuleRef last_seen = m.ref();
    if (options.ask_mode_after_failure) outcome.left_in = mode_left_in(m);
    outcome.next = repeat_update(kind);
    op.fail(outcome, code, message, kFailed);
    if (!outcome.module) outcome.module = last_seen;
    return outcome;
}

Outcome update_firmware(Session& session, UpdateKind kind, const std::filesystem::path& file,
                        const UpdateOptions& options) {
    return update_firmware(
        session, kind, [&](const ModuleRef&) { return std::optional<std::filesystem::path>(file); }, options);
}

}  // namespace kiv::ops
