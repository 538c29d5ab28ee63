/*
 * Filters the recorded entries and prints them as text. The queries return copies in recorded
 * order, which stay valid when the trace grows or is cleared. Reading does not take the lock that
 * add takes, so it belongs to moments when no other thread is adding.
 */
#include "sim/trace.hpp"

#include <cstdio>

namespace kiv::sim {

namespace {

template <typename Pred>
std::vector<TraceEntry> select(const std::vector<TraceEntry>& all, Pred pred) {
    std::vector<TraceEntry> out;
    for (const auto& e : all)
        if (pred(e)) out.push_back(e);
    return out;
}

}  // namespace

std::vector<TraceEntry> Trace::reports(std::uint8_t id) const {
    // The is_report test matters for id 0: report_id gives 0 for an entry without bytes, so bus
    // events would otherwise match.
    return select(entries, [id](const TraceEntry& e) { return e.is_report() && e.report_id() == id; });
}

std::vector<TraceEntry> Trace::sets(std::uint8_t id) const {
    return select(entries, [id](const TraceEntry& e) {
        return e.kind == TraceKind::set_feature && e.ok && e.report_id() == id;
    });
}

std::vector<TraceEntry> Trace::gets(std::uint8_t id) const {
    return select(entries, [id](const TraceEntry& e) {
        return e.kind == TraceKind::get_feature && e.ok && e.report_id() == id;
    });
}

std::vector<TraceEntry> Trace::of_kind(TraceKind kind) const {
    return select(entries, [kind](const TraceEntry& e) { return e.kind == kind; });
}

const char* kind_name(TraceKind kind) {
    switch (kind) {
        case TraceKind::set_feature:
            return "set";
        case TraceKind::get_feature:
            return "get";
        case TraceKind::reset_requested:
            return "reset-requested";
        case TraceKind::off_bus:
            return "off-bus";
        case TraceKind::back_on_bus:
            return "back-on-bus";
        case TraceKind::restarted_in_place:
            return "restarted-in-place";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

// With max_bytes 2, a set of 0a 00 00 by module 0 at 1200 ms prints as "    1200 m0 set 0a 00
// ...".
std::string Trace::to_text(std::size_t max_bytes) const {
    std::string out;
    // Reused for one short piece at a time, none longer than 21 characters; the report bytes are
    // added singly, so their number does not matter here.
    char buf[64];
    for (const auto& e : entries) {
        std::snprintf(buf, sizeof buf, "%8llu ", static_cast<unsigned long long>(e.time_ms));
        out += buf;
        if (e.module == kNoModule)
            out += "--";
        else {
            std::snprintf(buf, sizeof buf, "m%zu", e.module);
            out += buf;
        }
        out += ' ';
        out += kind_name(e.kind);
        if (e.kind == TraceKind::back_on_bus) {
            std::snprintf(buf, sizeof buf, " %04x:%04x", e.vendor, e.product);
            out += buf;
        }
        for (std::size_t i = 0; i < e.bytes.size() && i < max_bytes; ++i) {
            std::snprintf(buf, sizeof buf, " %02x", e.bytes[i]);
            out += buf;
        }
        // A report of exactly max_bytes bytes is printed whole and gets no dots.
        if (e.bytes.size() > max_bytes) out += " ...";
        if (!e.ok) {
            std::snprintf(buf, sizeof buf, " -> error %d", e.error);
            out += buf;
        }
        out += '\n';
    }
    return out;
}

}  // namespace kiv::sim
