/*
 * Builds the closing report on several modules from the finished ModuleRun list, either as an
 * aligned table with a line of counts or as one JSON document. Both keep the order of the list and
 * sort the runs by the same flags: a module held back by a stop request counts as not started, or
 * "interrupted" in JSON, while one that got no thread counts as failed.
 */
#include "station_report.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "command_report.hpp"
#include "module_probe.hpp"

namespace kiv::tool {

namespace {

std::string seconds_text(std::uint64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
    return text;
}

// Versions that were not read and an empty normal version both show as "-".
std::string normal_of(const std::optional<ops::Versions>& v) {
    return v && !v->normal.empty() ? v->normal : std::string("-");
}

}  // namespace

std::string station_table(const std::vector<ModuleRun>& runs) {
    using Row = std::array<std::string, 6>;
    // The titles are row 0, so they take part in the column widths.
    std::vector<Row> rows{{"PLACE", "MODULE", "NORMAL BEFORE", "NORMAL AFTER", "TIME", "RESULT"}};
    std::size_t failed = 0;
    std::size_t not_started = 0;
    for (const auto& r : runs) {
        rows.push_back({r.label, id_text(r.module), normal_of(r.before), normal_of(r.after),
                        r.started ? seconds_text(r.ms) : std::string("-"), r.result});
        // Each run lands in at most one counter, so the subtraction for `succeeded` cannot go
        // below zero: of 4 runs, 1 failed and 1 not started leave 2.
        if (!r.started && !r.no_thread)
            ++not_started;
        else if (!r.ok)
            ++failed;
    }
    std::array<std::size_t, 6> width{};
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            // Pads to the widest cell plus two spaces; the last column gets none, which avoids
            // trailing blanks.
            if (c + 1 < row.size()) line += std::string(width[c] - row[c].size() + 2, ' ');
        }
        text += line + "\n";
    }
    const std::size_t succeeded = runs.size() - failed - not_started;
    text += std::to_string(runs.size()) + (runs.size() == 1 ? " module: " : " modules: ") +
            std::to_string(succeeded) + " succeeded, " + std::to_string(failed) + " failed";
    if (not_started > 0) text += ", " + std::to_string(not_started) + " not started";
    return text + ".\n";
}

nlohmann::json station_document(const std::string& command, const std::vector<ModuleRun>& runs,
                                bool interrupted) {
    nlohmann::json doc = nlohmann::json::object();
    doc["schema"] = kJsonSchema;
    doc["command"] = command;
    doc["ok"] = std::all_of(runs.begin(), runs.end(), [](const ModuleRun& r) { return r.ok; });
    nlohmann::json modules = nlohmann::json::array();
    for (const auto& r : runs) {
        if (r.started) {
            // run_one fills `document` only with the json option set, so the runs must have been
            // made with it.
            modules.push_back(r.document);
            continue;
        }
        // Kept from starting by a stop request, or by the system, which could start no thread for it.
        const std::string code =
            r.no_thread ? "failed" : std::string(ops::error_name(ops::ErrorCode::interrupted));
        modules.push_back(
            {{"device", r.module.path},
             {"place", r.module.place.empty() ? nlohmann::json(nullptr) : nlohmann::json(r.module.place)},
             {"ok", false},
             {"started", false},
             {"error", {{"code", code}, {"message", r.result}}}});
    }
    doc["modules"] = modules;
    if (interrupted) doc["interrupted"] = true;
    return doc;
}

}  // namespace kiv::tool
