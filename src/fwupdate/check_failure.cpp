/*
 * Logs failed checks and copies each one into the note in force on the calling thread, if there is
 * one. Notes nest as a per-thread stack: construction puts a note on top, destruction puts back
 * the one below, and only the top one receives failures. A later failure replaces the kind and
 * message of an earlier one.
 */
#include "fwupdate/check_failure.hpp"

#include <cstdarg>
#include <cstdio>

namespace kiv {

namespace {

thread_local CheckFailureNote* t_note = nullptr;

bool is_break(char c) { return c == '\r' || c == '\n' || c == ' '; }

}  // namespace

void log_check_failure(CheckKind kind, const char* format, ...) {
    char text[kLogFormatChars];
    std::va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) text[0] = '\0';
    // The finished text goes through "%s" so that a percent sign in it, say from a file name, is
    // not taken as a format.
    log_printf("%s", text);
    if (t_note) t_note->note(kind, text);
}

void note_other_module(kiv_dev_id image_ids) {
    if (!t_note) return;
    t_note->note(CheckKind::other_module, "Failed to compare vid/pid with file");
    t_note->note_ids(image_ids);
}

CheckFailureNote::CheckFailureNote() : previous_(t_note) { t_note = this; }

CheckFailureNote::~CheckFailureNote() { t_note = previous_; }

void CheckFailureNote::note(CheckKind kind, std::string_view message) {
    while (!message.empty() && is_break(message.front())) message.remove_prefix(1);
    while (!message.empty() && is_break(message.back())) message.remove_suffix(1);
    kind_ = kind;
    message_ = std::string(message);
}

}  // namespace kiv
