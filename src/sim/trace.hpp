#pragma once
// What passed between the host and the simulated modules, in order: every
// feature report (as sent, or as answered) and the bus events between them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kiv::sim {

enum class TraceKind {
    set_feature,         // host to module
    get_feature,         // module to host
    reset_requested,     // the module accepted a reset
    off_bus,             // it left the bus
    back_on_bus,         // it is listed again (vendor, product say under what)
    restarted_in_place,  // it restarted without leaving the bus
};

inline constexpr std::size_t kNoModule = static_cast<std::size_t>(-1);  // a foreign interface

struct TraceEntry {
    std::uint64_t time_ms = 0;  // on the clock in force
    std::size_t module = kNoModule;
    TraceKind kind = TraceKind::set_feature;
    std::vector<std::uint8_t> bytes;  // the report as sent (set) or answered (get)
    bool ok = true;
    int error = 0;             // the error code the host saw when !ok
    std::uint16_t vendor = 0;  // back_on_bus: the identifier it is listed under
    std::uint16_t product = 0;

    bool is_report() const { return kind == TraceKind::set_feature || kind == TraceKind::get_feature; }
    std::uint8_t report_id() const { return bytes.empty() ? 0 : bytes[0]; }
};

struct Trace {
    std::vector<TraceEntry> entries;

    // Appends one entry: modules working on several threads at once add theirs here.
    void add(TraceEntry e) {
        std::lock_guard guard(*lock);
        entries.push_back(std::move(e));
    }
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();

    void clear() { entries.clear(); }
    // Exchanges of report `id` in both directions (successful or not), in order.
    std::vector<TraceEntry> reports(std::uint8_t id) const;
    // Successful sets of report `id`, in order.
    std::vector<TraceEntry> sets(std::uint8_t id) const;
    // Successful gets of report `id`, in order.
    std::vector<TraceEntry> gets(std::uint8_t id) const;
    // Entries of one kind (a bus event, or all sets or gets).
    std::vector<TraceEntry> of_kind(TraceKind kind) const;
    // One line per entry: "  1200 m0 set 0a 00 00 00 ...", for failure messages and --trace.
    std::string to_text(std::size_t max_bytes = 16) const;
};

const char* kind_name(TraceKind kind);

}  // namespace kiv::sim
