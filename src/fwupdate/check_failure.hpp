#pragma once
// Why an image or a file an update needs was refused, as the check that
// refused it says. Each check logs its message as always and notes it here as
// well, so that the operation that ran the check can say which one failed
// without reading the log back. A note is taken only while a
// CheckFailureNote is in force on the calling thread.
#include <string>
#include <string_view>

#include "hid/device_id.hpp"
#include "log/log.hpp"

namespace kiv {

enum class CheckKind {
    none,
    invalid,       // the file's content failed a check (CRC, header copy, record version, a cut-off region)
    other_module,  // the image's model configuration names another module
    does_not_fit,  // the code does not fit the module's flash
    unreadable,    // the file could not be found, opened or read
};

// Logs the message (printf-style) and notes it with `kind`.
void log_check_failure(CheckKind kind, const char* format, ...) KIV_PRINTF_FORMAT(2, 3);

// Notes the image's model configuration naming `image_ids` (the message is logged by the caller).
void note_other_module(kiv_dev_id image_ids);

// Collects the last failed check on this thread for its lifetime.
class CheckFailureNote {
public:
    CheckFailureNote();
    ~CheckFailureNote();
    CheckFailureNote(const CheckFailureNote&) = delete;
    CheckFailureNote& operator=(const CheckFailureNote&) = delete;

    CheckKind kind() const { return kind_; }
    // The failed check's message as one line (no line breaks around it).
    const std::string& message() const { return message_; }
    // other_module: the identifiers the image names.
    kiv_dev_id image_ids() const { return image_ids_; }

    void note(CheckKind kind, std::string_view message);
    void note_ids(kiv_dev_id ids) { image_ids_ = ids; }

private:
    CheckFailureNote* previous_;
    CheckKind kind_ = CheckKind::none;
    std::string message_;
    kiv_dev_id image_ids_;
};

}  // namespace kiv
