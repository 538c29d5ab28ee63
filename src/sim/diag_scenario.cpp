/*
 * Reads the diagnostic keys of a scenario's module into its state and writes them back as JSON.
 * Reading runs key by key and stops at the first failure, so values taken before it have already
 * changed the state. The version record comes first and depends on the firmware versions, which
 * must be in the state before read_diag_keys is called. Settings held as optionals appear in the
 * output only when they are set.
 */
#include "sim/diag_scenario.hpp"

#include <charconv>
#include <limits>
#include <optional>

#include "sim/firmware_generation.hpp"
#include "sim/json_key_reader.hpp"
#include "sim/version_record.hpp"

namespace kiv::sim {

using nlohmann::json;

namespace {

using KeyReader = JsonKeyReader;

// Without the key the settings stay as they are. The nested reader gets the parent's error pointer
// and a longer path, so its messages name the full place in the scenario.
bool read_camera_image(KeyReader& parent, CameraImageSettings& c) {
    if (!parent.has("camera_image")) return true;
    KeyReader r(parent.at("camera_image"), parent.path("camera_image"), parent.error());
    if (!r.only({"pattern", "not_ready_answers", "skip_offset_at_chunk", "bad_checksum", "faulty_camera"}))
        return false;
    // Starts as the name of the current pattern, so if the read leaves the text alone, the
    // comparison below sets the same pattern again.
    std::string pattern = c.pattern == ImagePattern::ramp ? "ramp" : "scene";
    if (!r.string("pattern", pattern)) return false;
    if (pattern == "scene")
        c.pattern = ImagePattern::scene;
    else if (pattern == "ramp")
        c.pattern = ImagePattern::ramp;
    else
        return r.fail(r.path("pattern") + ": \"" + pattern + "\" is not \"scene\" or \"ramp\"");
    // The number goes into a local first, so the optional is set only once the value has passed
    // the range check. An absent key leaves it untouched.
    if (r.has("skip_offset_at_chunk")) {
        std::uint32_t chunk = 0;
        if (!r.number("skip_offset_at_chunk", chunk)) return false;
        if (chunk > 6)
            return r.fail(r.path("skip_offset_at_chunk") + ": the data reports are numbered 0 to 6");
        c.skip_offset_at_chunk = chunk;
    }
    if (r.has("faulty_camera")) {
        std::uint32_t camera = 0;
        if (!r.number("faulty_camera", camera)) return false;
        if (camera > 3) return r.fail(r.path("faulty_camera") + ": cameras are numbered 0 to 3");
        c.faulty_camera = camera;
    }
    return r.number("not_ready_answers", c.not_ready_answers) && r.boolean("bad_checksum", c.bad_checksum);
}

bool read_camera_writes(KeyReader& parent, std::vector<CameraRegWrite>& writes) {
    if (!parent.has("camera_writes")) return true;
    const json& list = parent.at("camera_writes");
    const std::string where = parent.path("camera_writes");
    if (!list.is_array()) return parent.fail(where + ": expected an array");
    // A given list replaces the old one, and an empty array clears it. The type check comes first,
    // so a value that is no array leaves the old list in place; a bad entry keeps those read
    // before it.
    writes.clear();
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The index becomes part of the path, so a mistake in the second entry is reported under
        // camera_writes[1].
        KeyReader r(list[i], where + "[" + std::to_string(i) + "]", parent.error());
        CameraRegWrite w;
        if (!r.only({"camera", "selector", "register", "value"}) || !r.number("camera", w.camera) ||
            !r.number("selector", w.selector) || !r.number("register", w.reg) || !r.number("value", w.value))
            return false;
        if (w.camera > 3) return r.fail(r.path("camera") + ": cameras are numbered 0 to 3");
        writes.push_back(w);
    }
    return true;
}

}  // namespace

bool read_diag_keys(const json& module, const std::string& where, ModuleState& s, std::string* error) {
    KeyReader r(module, where, error);
    DiagState& d = s.diag;
    // Without a word from the scenario the firmware generation decides the form.
    if (r.has("version_record") || r.has("version_record_version")) {
        // This is also reached with version_record_version alone; the form is then "8bit" for
        // older firmware and "wide" for the rest.
        std::string form = is_older_firmware(s.versions) ? "8bit" : "wide";
        if (!r.string("version_record", form)) return false;
        if (form != "wide" && form != "8bit")
            return r.fail(r.path("version_record") + ": \"" + form + "\" is not \"wide\" or \"8bit\"");
        // Stays empty when the key is absent, which keeps "not given" distinct from a given 0.
        std::optional<std::uint16_t> record_version;
        if (r.has("version_record_version")) {
            std::uint16_t v = 0;
            if (!r.number("version_record_version", v)) return false;
            record_version = v;
        }
        // With neither key this call is skipped, and the record already in the state stands.
        write_version_record_form(s, form == "8bit" ? VersionRecordForm::eight_bit : VersionRecordForm::wide,
                                  record_version);
    }
    // The && chain fixes the order: once one read fails, the later keys are not looked at.
    return r.number("camera_reg_fail_at", d.camera_reg_fail_at) &&
           r.number("camera_reg_writes_received", d.camera_reg_writes_received) &&
           read_camera_writes(r, d.camera_writes) && read_camera_image(r, d.image) &&
           r.number("i2c_test_result", d.i2c_test_result);
}

// version_record and version_record_version are not written out, so reading this output again does
// not make read_diag_keys rewrite the record.
void write_diag_keys(nlohmann::ordered_json& j, const ModuleState& s) {
    const DiagState& d = s.diag;
    j["camera_reg_fail_at"] = d.camera_reg_fail_at;
    j["camera_reg_writes_received"] = d.camera_reg_writes_received;
    auto writes = nlohmann::ordered_json::array();
    // The names must match those read_camera_writes accepts; `reg` goes out as "register".
    for (const auto& w : d.camera_writes)
        writes.push_back(
            {{"camera", w.camera}, {"selector", w.selector}, {"register", w.reg}, {"value", w.value}});
    j["camera_writes"] = std::move(writes);
    nlohmann::ordered_json image;
    image["pattern"] = d.image.pattern == ImagePattern::ramp ? "ramp" : "scene";
    image["not_ready_answers"] = d.image.not_ready_answers;
    // An unset optional is left out rather than written as null, because the reader takes a key
    // that is present to hold a number.
    if (d.image.skip_offset_at_chunk) image["skip_offset_at_chunk"] = *d.image.skip_offset_at_chunk;
    image["bad_checksum"] = d.image.bad_checksum;
    if (d.image.faulty_camera) image["faulty_camera"] = *d.image.faulty_camera;
    j["camera_image"] = std::move(image);
    j["i2c_test_result"] = d.i2c_test_result;
}

}  // namespace kiv::sim
