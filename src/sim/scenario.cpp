/*
 * Turns a JSON scenario into the list of devices on the simulated bus, and a bus back into JSON
 * with the same keys. On the way in, parse_scenario parses the text and read_devices builds the
 * devices, handing each entry to read_module or read_foreign. The readers share one error text and
 * stop at the first failure by returning false. A module starts from the default state and the
 * keys given override it, in an order that matters because later defaults derive from earlier
 * values. On the way out, write_state collects one object per device, with module_json covering
 * the modules.
 */
#include "sim/scenario.hpp"

#include <charconv>
#include <initializer_list>

#include <nlohmann/json.hpp>

#include "sim/byte_area.hpp"
#include "sim/calibration_record.hpp"
#include "sim/default_image.hpp"
#include "sim/diag_scenario.hpp"
#include "sim/json_key_reader.hpp"
#include "sim/layout.hpp"

namespace kiv::sim {

using nlohmann::json;

namespace {

using Reader = JsonKeyReader;

// An absent key leaves id as the caller set it, so whatever the caller put there beforehand is the
// default. read_module relies on this for the ids that follow the module's normal id.
bool read_id(Reader& parent, const char* key, UsbId& id) {
    if (!parent.has(key)) return true;
    Reader r(parent.at(key), parent.path(key), parent.error());
    return r.only({"vendor", "product"}) && r.number("vendor", id.vendor) && r.number("product", id.product);
}

// Has to run before the calibration version and the default image are worked out in read_module,
// since both follow these strings.
bool read_versions(Reader& parent, VersionStrings& v) {
    if (!parent.has("versions")) return true;
    Reader r(parent.at("versions"), parent.path("versions"), parent.error());
    return r.only({"boot", "normal", "update"}) && r.string("boot", v.boot) && r.string("normal", v.normal) &&
           r.string("update", v.update);
}

// A list given replaces the rules held so far instead of adding to them, so an empty array clears
// them. An entry without a direction counts for both.
bool read_reject(Reader& parent, std::vector<RejectRule>& rules) {
    if (!parent.has("reject")) return true;
    const json& list = parent.at("reject");
    const std::string where = parent.path("reject");
    if (!list.is_array()) return parent.fail(where + ": expected an array");
    rules.clear();
    for (std::size_t i = 0; i < list.size(); ++i) {
        Reader r(list[i], where + "[" + std::to_string(i) + "]", parent.error());
        RejectRule rule;
        std::string direction = "both";
        if (!r.only({"report", "direction"}) || !r.number("report", rule.report) ||
            !r.string("direction", direction))
            return false;
        // number() lets a missing key pass and leaves the value alone, so the one required key
        // needs its own test. Otherwise a rule without a report would be kept with whatever number
        // RejectRule starts with.
        if (!r.has("report")) return r.fail(r.path("report") + ": missing");
        // "both" passes both tests, while "set" or "get" passes one. Any other word passes
        // neither, and the check below turns that into an error.
        if (direction == "set" || direction == "both") rule.set = true;
        if (direction == "get" || direction == "both") rule.get = true;
        if (!rule.set && !rule.get)
            return r.fail(r.path("direction") + ": \"" + direction +
                          "\" is not \"set\", \"get\" or \"both\"");
        rules.push_back(rule);
    }
    return true;
}

// "fail_checks": a list of "code", "version_string", "model_config", "flash_layout", "calibration".
bool read_fail_checks(Reader& parent, SimFaults::FailChecks& checks) {
    if (!parent.has("fail_checks")) return true;
    const json& list = parent.at("fail_checks");
    const std::string where = parent.path("fail_checks");
    if (!list.is_array()) return parent.fail(where + ": expected an array");
    // The list names the full set of failing checks, so the flags are cleared first and an empty
    // array switches them all off.
    checks = {};
    for (std::size_t i = 0; i < list.size(); ++i) {
        // get<std::string>() throws on a value that is not a string. Such an entry is therefore
        // turned into a text that matches no name, and it ends in the error branch with its index.
        const std::string name = list[i].is_string() ? list[i].get<std::string>() : std::string();
        if (name == "code")
            checks.code = true;
        else if (name == "version_string")
            checks.version_string = true;
        else if (name == "model_config")
            checks.model_config = true;
        else if (name == "flash_layout")
            checks.flash_layout = true;
        else if (name == "calibration")
            checks.calibration = true;
        else
            return parent.fail(where + "[" + std::to_string(i) +
                               "]: expected \"code\", \"version_string\", \"model_config\", \"flash_layout\" "
                               "or \"calibration\"");
    }
    return true;
}

// "drop_off_bus_at": {"report", "count", "seen", "for_good", "answered"}.
bool read_drop_off_bus(Reader& parent, SimFaults::DropOffBus& d) {
    // "seen" is a running count rather than a setting. It is accepted here because module_json
    // writes it, so a saved state carries on from the same count.
    if (!parent.has("drop_off_bus_at")) return true;
    Reader r(parent.at("drop_off_bus_at"), parent.path("drop_off_bus_at"), parent.error());
    return r.only({"report", "count", "seen", "for_good", "answered"}) && r.number("report", d.report) &&
           r.number("count", d.count) && r.number("seen", d.seen) && r.boolean("for_good", d.for_good) &&
           r.boolean("answered", d.answered);
}

// "short_read_at": {"report", "count", "length", "seen"}.
bool read_short_read(Reader& parent, SimFaults::ShortRead& c) {
    if (!parent.has("short_read_at")) return true;
    Reader r(parent.at("short_read_at"), parent.path("short_read_at"), parent.error());
    return r.only({"report", "count", "length", "seen"}) && r.number("report", c.report) &&
           r.number("count", c.count) && r.number("length", c.length) && r.number("seen", c.seen);
}

bool read_faults(Reader& parent, SimFaults& f) {
    if (!parent.has("faults")) return true;
    Reader r(parent.at("faults"), parent.path("faults"), parent.error());
    if (!r.only({"reject", "not_connected_exchanges", "stay_on_bus_on_reset", "never_return_after_reset",
                 "return_as", "opened_elsewhere", "busy_reads_after_write", "always_busy", "fail_checks",
                 "update_code_broken", "model_config_repeat_chunk", "drop_off_bus_at", "short_read_at",
                 "refuse_device_version", "calibration_skip_offset_at_chunk", "reset_answer_lost"}))
        return false;
    if (!read_fail_checks(r, f.fail_checks) || !read_drop_off_bus(r, f.drop_off_bus_at) ||
        !read_short_read(r, f.short_read_at))
        return false;
    // The field is optional, and chunk 0 is a valid choice distinct from having no fault. The
    // number is read into a local and stored only when the key is present.
    if (r.has("calibration_skip_offset_at_chunk")) {
        std::uint32_t chunk = 0;
        if (!r.number("calibration_skip_offset_at_chunk", chunk)) return false;
        f.calibration_skip_offset_at_chunk = chunk;
    }
    if (r.has("return_as")) {
        // Starts from a fresh UsbId, not from the module's own id, so a scenario that gives only
        // the vendor does not inherit the module's product.
        UsbId id;
        if (!read_id(r, "return_as", id)) return false;
        f.return_as = id;
    }
    return read_reject(r, f.reject) && r.number("not_connected_exchanges", f.not_connected_exchanges) &&
           r.boolean("stay_on_bus_on_reset", f.stay_on_bus_on_reset) &&
           r.boolean("never_return_after_reset", f.never_return_after_reset) &&
           r.boolean("opened_elsewhere", f.opened_elsewhere) &&
           r.number("busy_reads_after_write", f.busy_reads_after_write) &&
           r.boolean("always_busy", f.always_busy) && r.boolean("update_code_broken", f.update_code_broken) &&
           r.number("model_config_repeat_chunk", f.model_config_repeat_chunk) &&
           r.boolean("refuse_device_version", f.refuse_device_version) &&
           r.boolean("reset_answer_lost", f.reset_answer_lost);
}

// Called after the default image is built, so flags given here win over those the state already
// holds.
bool read_status(Reader& parent, ModuleState& s) {
    if (!parent.has("status")) return true;
    Reader r(parent.at("status"), parent.path("status"), parent.error());
    return r.only({"code_verified", "version_string_crc_ok", "model_config_crc_ok", "busy_reads_left",
                   "gone"}) &&
           r.boolean("code_verified", s.code_verified) &&
           r.boolean("version_string_crc_ok", s.version_string_crc_ok) &&
           r.boolean("model_config_crc_ok", s.model_config_crc_ok) &&
           r.number("busy_reads_left", s.busy_reads_left) && r.boolean("gone", s.gone);
}

// Reads one module in dependency order: ids, mode, listed id, versions, default image, then the
// parts given outright. Moving a step up or down changes which defaults it sees or what overwrites
// it. "type" and "place" are in the accepted keys although read_devices reads them.
bool read_module(Reader& r, ModuleState& s) {
    if (!r.only({"type", "description", "vendor", "product", "update_mode_id", "flash_builder_id",
                 "listed_id", "interface_flags", "mode", "versions", "device_version", "reset_off_bus_ms",
                 "header", "flash", "device_info", "status", "faults", "model_config_version",
                 "calibration_version",
                 // service functions (diag_scenario.hpp)
                 "version_record", "version_record_version", "camera_reg_fail_at",
                 "camera_reg_writes_received", "camera_writes", "camera_image", "i2c_test_result", "place"}))
        return false;
    s = default_module_state();
    if (!r.number("vendor", s.normal_id.vendor) || !r.number("product", s.normal_id.product)) return false;
    // The other two ids follow the normal id unless given. With only "vendor" set to 0x1234, all
    // three ids get that vendor; copying before the two numbers are read would leave the default
    // vendor in the update and flash builder ids.
    s.update_id = s.normal_id;
    s.flash_builder_id = s.normal_id;
    if (!read_id(r, "update_mode_id", s.update_id) || !read_id(r, "flash_builder_id", s.flash_builder_id))
        return false;
    if (r.has("mode")) {
        std::string name;
        if (!r.string("mode", name)) return false;
        auto mode = mode_from_name(name);
        if (!mode)
            return r.fail(r.path("mode") + ": \"" + name +
                          "\" is not \"normal\", \"update\" or \"flash_builder\"");
        s.mode = *mode;
    }
    // Needs the mode and all three ids settled, because the default is the id that belongs to the
    // current mode. "listed_id" then overrides it, for a module still listed under another id.
    s.listed_id = id_for_mode(s, s.mode);
    if (!read_id(r, "listed_id", s.listed_id)) return false;
    if (!r.number("interface_flags", s.interface_flags) || !read_versions(r, s.versions) ||
        !r.number("device_version", s.device_version) || !r.number("reset_off_bus_ms", s.reset_off_bus_ms) ||
        !r.number("model_config_version", s.model_config_version))
        return false;
    // The default is derived from the version strings just read, so it can be computed no earlier.
    // A key in the scenario then replaces it.
    s.calibration_version = default_calibration_version(s.versions);
    if (!r.number("calibration_version", s.calibration_version)) return false;

    // The image follows the versions and mode unless the scenario gives it outright.
    build_default_image(s);
    // Placed after the default image, so the image does not overwrite what these keys set, and
    // before "flash" and "device_info", so areas given outright are applied on top.
    if (!read_diag_keys(r.object(), r.where(), s, r.error())) return false;
    if (r.has("flash") && !decode_area(r.at("flash"), s.flash, r.path("flash"), r.error())) return false;
    if (r.has("device_info") &&
        !decode_area(r.at("device_info"), s.device_info, r.path("device_info"), r.error()))
        return false;
    // Comes after "device_info" because the header is stored inside that area, and decoding the
    // area later could overwrite it. The size check guards the copy: it takes exactly 68 bytes, or
    // 136 hex digits, so a longer text cannot run into the records behind the header.
    if (r.has("header")) {
        std::string text;
        std::vector<std::uint8_t> bytes;
        if (!r.string("header", text)) return false;
        if (!from_hex(text, bytes) || bytes.size() != hdr::size)
            return r.fail(r.path("header") + ": expected " + std::to_string(hdr::size) + " bytes as " +
                          std::to_string(2 * hdr::size) + " hex digits");
        std::copy(bytes.begin(), bytes.end(), s.device_info.begin() + devinfo::header);
    }
    return read_status(r, s) && read_faults(r, s.faults);
}

// "type" and "place" are accepted here but read by read_devices, which handles them for both kinds
// of device.
bool read_foreign(Reader& r, ForeignInterface& f) {
    return r.only({"type", "description", "vendor", "product", "interface_flags", "place"}) &&
           r.number("vendor", f.id.vendor) && r.number("product", f.id.product) &&
           r.number("interface_flags", f.flags);
}

// Pads to four digits, so 0x51 becomes "0x0051". That is six characters and the terminator, which
// fits the eight-byte buffer.
std::string hex16(std::uint16_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%04x", v);
    return buf;
}

std::string hex32(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", v);
    return buf;
}

nlohmann::ordered_json id_json(UsbId id) {
    nlohmann::ordered_json j;
    j["vendor"] = hex16(id.vendor);
    j["product"] = hex16(id.product);
    return j;
}

// The counterpart of read_module. A key added here must also be in that function's list of
// accepted keys, and one added to a nested object in the list of its reader, or a saved state
// can't be loaded again.
nlohmann::ordered_json module_json(const ModuleState& s) {
    nlohmann::ordered_json j;
    j["type"] = "module";
    j["vendor"] = hex16(s.normal_id.vendor);
    j["product"] = hex16(s.normal_id.product);
    j["update_mode_id"] = id_json(s.update_id);
    j["flash_builder_id"] = id_json(s.flash_builder_id);
    j["listed_id"] = id_json(s.listed_id);
    j["interface_flags"] = s.interface_flags;
    j["mode"] = mode_name(s.mode);
    j["versions"] = {{"boot", s.versions.boot}, {"normal", s.versions.normal}, {"update", s.versions.update}};
    j["device_version"] = hex32(s.device_version);
    j["reset_off_bus_ms"] = s.reset_off_bus_ms;
    j["model_config_version"] = hex16(s.model_config_version);
    j["calibration_version"] = s.calibration_version;
    j["status"] = {{"code_verified", s.code_verified},
                   {"version_string_crc_ok", s.version_string_crc_ok},
                   {"model_config_crc_ok", s.model_config_crc_ok},
                   {"busy_reads_left", s.busy_reads_left},
                   {"gone", s.gone}};
    nlohmann::ordered_json f;
    // Created as an array explicitly, so that no rules come out as [] and not as null, which
    // read_reject would refuse. The same holds for fail_checks below.
    auto reject = nlohmann::ordered_json::array();
    // A rule from read_reject has at least one direction set, so the last choice, neither both nor
    // set, means get.
    for (const auto& rule : s.faults.reject)
        reject.push_back({{"report", rule.report},
                          {"direction", rule.set && rule.get ? "both"
                                        : rule.set           ? "set"
                                                             : "get"}});
    f["reject"] = std::move(reject);
    f["not_connected_exchanges"] = s.faults.not_connected_exchanges;
    f["stay_on_bus_on_reset"] = s.faults.stay_on_bus_on_reset;
    f["never_return_after_reset"] = s.faults.never_return_after_reset;
    // Left out when unset, since the absence of the key is how read_faults recognises that there
    // is no such fault.
    if (s.faults.return_as) f["return_as"] = id_json(*s.faults.return_as);
    f["opened_elsewhere"] = s.faults.opened_elsewhere;
    f["busy_reads_after_write"] = s.faults.busy_reads_after_write;
    f["always_busy"] = s.faults.always_busy;
    auto fail_checks = nlohmann::ordered_json::array();
    if (s.faults.fail_checks.code) fail_checks.push_back("code");
    if (s.faults.fail_checks.version_string) fail_checks.push_back("version_string");
    if (s.faults.fail_checks.model_config) fail_checks.push_back("model_config");
    if (s.faults.fail_checks.flash_layout) fail_checks.push_back("flash_layout");
    if (s.faults.fail_checks.calibration) fail_checks.push_back("calibration");
    f["fail_checks"] = std::move(fail_checks);
    f["update_code_broken"] = s.faults.update_code_broken;
    f["model_config_repeat_chunk"] = s.faults.model_config_repeat_chunk;
    f["refuse_device_version"] = s.faults.refuse_device_version;
    f["reset_answer_lost"] = s.faults.reset_answer_lost;
    if (s.faults.calibration_skip_offset_at_chunk)
        f["calibration_skip_offset_at_chunk"] = *s.faults.calibration_skip_offset_at_chunk;
    const auto& drop = s.faults.drop_off_bus_at;
    f["drop_off_bus_at"] = {{"report", drop.report},
                            {"count", drop.count},
                            {"seen", drop.seen},
                            {"for_good", drop.for_good},
                            {"answered", drop.answered}};
    const auto& cut = s.faults.short_read_at;
    f["short_read_at"] = {
        {"report", cut.report}, {"count", cut.count}, {"length", cut.length}, {"seen", cut.seen}};
    j["faults"] = std::move(f);
    write_diag_keys(j, s);
    // The header lives in the device information area; it is not written twice.
    j["device_info"] = encode_area(s.device_info);
    j["flash"] = encode_area(s.flash);
    return j;
}

}  // namespace

// Used when the scenario has no "devices" key at all. An empty "devices" array is different: it
// gives a bus with no devices.
std::vector<BusDevice> default_devices() {
    std::vector<BusDevice> out(1);
    out[0].module = std::make_unique<SimModule>(default_module_state());
    return out;
}

namespace {

// Builds the list in a local vector and moves it to out at the end, so a failed read leaves the
// caller's devices as they were.
bool read_devices(const json& doc, std::vector<BusDevice>& out, std::string* error,
                  ScenarioSettings* settings) {
    Reader top(doc, "scenario", error);
    if (!top.only({"description", "virtual_time", "new_path_on_return", "reuse_free_paths", "places_unknown",
                   "devices"}))
        return false;
    ScenarioSettings read_settings;
    if (!top.boolean("virtual_time", read_settings.virtual_time) ||
        !top.boolean("new_path_on_return", read_settings.new_path_on_return) ||
        !top.boolean("reuse_free_paths", read_settings.reuse_free_paths) ||
        !top.boolean("places_unknown", read_settings.places_unknown))
        return false;
    // Reusing the free numbers is a way of listing a module under a new path.
    if (read_settings.reuse_free_paths) read_settings.new_path_on_return = true;
    // Handed over before the devices are read, so these values are set even if a device entry
    // fails afterwards. The caller may pass null when it has no use for them.
    if (settings) *settings = read_settings;
    if (!top.has("devices")) {
        out = default_devices();
        return true;
    }
    const json& list = doc.at("devices");
    if (!list.is_array()) return top.fail("devices: expected an array");
    std::vector<BusDevice> devices;
    for (std::size_t i = 0; i < list.size(); ++i) {
        Reader r(list[i], "devices[" + std::to_string(i) + "]", error);
        if (!r.is_object()) return false;
        std::string type = "module";
        if (!r.string("type", type)) return false;
        BusDevice d;
        if (type == "module") {
            ModuleState s;
            if (!read_module(r, s)) return false;
            d.module = std::make_unique<SimModule>(std::move(s));
        } else if (type == "foreign") {
            if (!read_foreign(r, d.foreign)) return false;
        } else {
            return r.fail(r.path("type") + ": \"" + type + "\" is not \"module\" or \"foreign\"");
        }
        if (!r.string("place", d.place)) return false;
        // An empty place stands for "not given" in place_at and write_state, so a scenario may not
        // spell one out.
        if (r.has("place") && d.place.empty()) return r.fail(r.path("place") + ": empty");
        devices.push_back(std::move(d));
    }
    // Two devices cannot sit in one socket (a place not given is "sim-<position + 1>").
    const auto place_at = [&](std::size_t i) {
        // The third device, at index 2, defaults to "sim-3". Defaults take part in the comparison
        // below, so a place given as "sim-3" on another device clashes with it.
        return devices[i].place.empty() ? "sim-" + std::to_string(i + 1) : devices[i].place;
    };
    // Compares each device with the earlier ones only, so a pair is checked once and the message
    // names the later device. If devices[0] has place "sim-2" and devices[1] has none, the clash
    // is reported for devices[1].
    for (std::size_t i = 0; i < devices.size(); ++i)
        for (std::size_t k = 0; k < i; ++k)
            if (place_at(i) == place_at(k))
                return top.fail("devices[" + std::to_string(i) + "].place: \"" + place_at(i) +
                                "\" is the place of devices[" + std::to_string(k) + "] too");
    out = std::move(devices);
    return true;
}

}  // namespace

// Returns false with a message in error, if that is not null, and does not let JSON exceptions
// out. Parsing and reading have separate handlers so that the message tells broken text from a
// value the readers could not take.
bool parse_scenario(const std::string& text, std::vector<BusDevice>& out, std::string* error,
                    ScenarioSettings* settings) {
    json doc;
    try {
        // Comments are accepted as an extension to JSON, so scenario files can be annotated by
        // hand.
        doc = json::parse(text, nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/true);
    } catch (const json::parse_error& e) {
        // nlohmann's message says where the text broke.
        if (error) *error = std::string("not valid JSON: ") + e.what();
        return false;
    } catch (const json::exception& e) {
        // Valid syntax the reader cannot hold, such as a number beyond a double's range (1e309).
        if (error) *error = std::string("not usable JSON: ") + e.what();
        return false;
    }
    // The readers check every type before they take a value; should one still
    // meet a value it cannot take, that is an error in the file, not the end of the program.
    try {
        return read_devices(doc, out, error, settings);
    } catch (const json::exception& e) {
        if (error) *error = std::string("cannot read the scenario: ") + e.what();
        return false;
    }
}

// The result can be read by parse_scenario. Only the devices are saved: top-level settings such as
// virtual_time are not part of the bus state written here and take their defaults when the text is
// loaded.
std::string write_state(const SimBus& bus) {
    nlohmann::ordered_json doc;
    doc["description"] = "saved state of the simulated modules";
    auto devices = nlohmann::ordered_json::array();
    for (const auto& d : bus.devices) {
        nlohmann::ordered_json j;
        // A device with a module pointer is a simulated module; without one, its foreign part
        // describes it.
        if (d.module) {
            j = module_json(d.module->state());
        } else {
            j["type"] = "foreign";
            j["vendor"] = hex16(d.foreign.id.vendor);
            j["product"] = hex16(d.foreign.id.product);
            j["interface_flags"] = d.foreign.flags;
        }
        // Written only when set, because read_devices refuses an empty place. A device without one
        // gets its default from its position again, so the order of the array has to be kept.
        if (!d.place.empty()) j["place"] = d.place;
        devices.push_back(std::move(j));
    }
    doc["devices"] = std::move(devices);
    return doc.dump(2) + "\n";
}

}  // namespace kiv::sim
