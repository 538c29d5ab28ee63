#pragma once
// The simulated module(s) behind a HID backend of their own. This is the face
// the front ends and the tests use; the module model lives beside it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/hid_backend.hpp"

namespace kiv::sim {

// Scenario and state files larger than this are refused: a module's state is
// well under a megabyte, and a runaway file must not exhaust memory.
inline constexpr std::uint64_t kMaxScenarioFileBytes = std::uint64_t{64} << 20;

class SimModule;
struct Trace;

class Simulator {
public:
    // The default scenario: one module, product 0x3008, normal mode, current firmware.
    static std::unique_ptr<Simulator> with_default_scenario();
    // A scenario from JSON text; null and *error set when it does not parse or names unknown keys.
    static std::unique_ptr<Simulator> from_json(const std::string& json, std::string* error);
    // A scenario from a JSON file: a regular file of at most kMaxScenarioFileBytes.
    static std::unique_ptr<Simulator> from_file(const std::filesystem::path& path, std::string* error);

    virtual ~Simulator() = default;

    // The HID backend through which the product reaches the simulated modules.
    virtual platform::HidBackend& backend() = 0;

    // Replaces the modules with the ones saved in `path`; false and *error set when it cannot.
    virtual bool load_state(const std::filesystem::path& path, std::string* error) = 0;
    // Saves the modules (their flash, records, mode and identifiers) to `path`.
    virtual bool save_state(const std::filesystem::path& path, std::string* error) const = 0;

    virtual std::size_t module_count() const = 0;
    virtual SimModule& module(std::size_t index) = 0;

    // The scenario asks for a virtual clock ("virtual_time"): the front end
    // installs one, so that every wait of the program costs no real time.
    virtual bool virtual_time() const = 0;

    // Handles opened through backend() and not yet closed (the product closes what it opens).
    virtual std::size_t open_handles() const = 0;
    // How many bytes of its answer the module delivered to the last get made
    // through backend() on the calling thread: all that was asked, fewer when
    // the answer came short, 0 when the get failed.
    virtual std::size_t last_answer_length() const = 0;

    // Every report exchanged, in order, and the bus events between them.
    virtual const Trace& trace() const = 0;
    virtual void clear_trace() = 0;
};

}  // namespace kiv::sim
