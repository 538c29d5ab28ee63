#include "config/sensor_dsp.hpp"

#include <string>
#include <vector>

#include "log/log.hpp"

namespace kiv {

namespace {

constexpr std::uint8_t kKindRegister = 0;  // settings 0 to 9
constexpr std::uint8_t kKindFlip = 2;      // setting 10

std::size_t entry_offset(std::size_t index) {
    return layout2_off::sensor_reg_table + kSensorRegEntrySize * index;
}

// The filter size in the file against the register's code.
std::uint32_t filter_size_of_code(unsigned code) {
    switch (code) {
        case 1:
            return 3;
        case 2:
            return 5;
        default:
            return 1;
    }
}
std::uint8_t filter_code_of_size(std::uint32_t size) {
    switch (size) {
        case 3:
            return 1;
        case 5:
            return 2;
        default:
            return 0;
    }
}

// The setting a table entry belongs to, or kSensorDspSettings for none.
std::size_t setting_of(const sensor_reg_entry& e) {
    if (e.kind() == kKindRegister) {
        for (std::size_t s = 0; s < kSensorDspSettings; ++s)
            if (kSensorDspSettingTable[s].kind == kKindRegister && kSensorDspSettingTable[s].reg == e.reg)
                return s;
    } else if (e.kind() == kKindFlip && e.reg == kSensorDspSettingTable[10].reg) {
        return 10;
    }
    return kSensorDspSettings;
}

std::string key_name(unsigned camera, const sensor_dsp_setting& setting) {
    return "cam" + std::to_string(camera) + "_" + std::string(setting.key_suffix);
}

}  // namespace

sensor_reg_entry get_sensor_reg_entry(const kiv_model_cfg& rec, std::size_t index) {
    if (index >= kSensorRegEntries) return {};
    return sensor_reg_entry::read(rec.bytes, entry_offset(index));
}

void put_sensor_reg_entry(kiv_model_cfg& rec, std::size_t index, const sensor_reg_entry& entry) {
    if (index >= kSensorRegEntries) return;
    entry.write(rec.bytes, entry_offset(index));
}

void sensor_dsp_from_table(sensor_dsp_cams& dst, const kiv_model_cfg& rec) {
    dst = {};
    for (std::size_t i = 0; i < kSensorRegEntries; ++i) {
        const sensor_reg_entry e = get_sensor_reg_entry(rec, i);
        if (e.camera() >= kSensorDspCameras) continue;
        const std::size_t s = setting_of(e);
        if (s == kSensorDspSettings) continue;
        sensor_dsp_item& item = dst[e.camera()].items[s];
        item.enable = e.enabled() ? 1 : 0;
        const unsigned masked = e.value & e.mask;
        item.value = s == kSensorDspFilterSetting ? filter_size_of_code(masked) : masked;
    }
    // A camera without a filter entry has the smallest filter.
    for (auto& cam : dst)
        if (cam.items[kSensorDspFilterSetting].value == 0) cam.items[kSensorDspFilterSetting].value = 1;
}

void sensor_dsp_to_table(kiv_model_cfg& rec, const sensor_dsp_cams& src) {
    for (std::size_t i = 0; i < kSensorRegEntries; ++i) put_sensor_reg_entry(rec, i, {});
    std::size_t slot = 0;
    for (unsigned camera = 0; camera < kSensorDspCameras; ++camera) {
        for (std::size_t s = 0; s < kSensorDspSettings && slot < kSensorRegEntries; ++s) {
            const sensor_dsp_setting& setting = kSensorDspSettingTable[s];
            const sensor_dsp_item& item = src[camera].items[s];
            sensor_reg_entry e;
            e.flags = sensor_reg_entry::flags_of(item.enable & 0x01, camera, setting.kind);
            e.reg = setting.reg;
            // The value's low 8 bits, not masked: the module applies the mask.
            e.value = s == kSensorDspFilterSetting ? filter_code_of_size(item.value)
                                                   : static_cast<std::uint8_t>(item.value);
            e.mask = setting.mask;
            put_sensor_reg_entry(rec, slot++, e);
        }
    }
}

void sensor_dsp_entries(const kiv_model_cfg& rec, ProfileEntries& out) {
    sensor_dsp_cams cams;
    sensor_dsp_from_table(cams, rec);
    for (std::size_t s = 0; s < kSensorDspSettings; ++s)
        for (unsigned camera = 0; camera < kSensorDspCameras; ++camera)
            out.push_back({std::string(kSensorDspSection), key_name(camera, kSensorDspSettingTable[s]),
                           switch_text(cams[camera].items[s])});
}

bool write_sensor_dsp(platform::ProfileFile& file, const kiv_model_cfg& rec) {
    ProfileEntries entries;
    sensor_dsp_entries(rec, entries);
    return write_profile_entries(file, entries);
}

ValueRule sensor_dsp_rule(std::size_t setting) {
    static constexpr std::uint32_t kFilterSizes[] = {1, 3, 5};
    if (setting == kSensorDspFilterSetting) return setting_rule(kFilterSizes);
    // The module applies the mask: a value with bits outside it would be another value.
    return setting_rule(kSensorDspSettingTable[setting].mask);
}

bool read_sensor_dsp(kiv_model_cfg& rec, const platform::ProfileFile& file, FileValueReport* report) {
    FileValueReport local;
    FileValueReport& values = report ? *report : local;
    sensor_dsp_cams cams{};
    bool refused = false;
    for (std::size_t s = 0; s < kSensorDspSettings; ++s)
        for (unsigned camera = 0; camera < kSensorDspCameras; ++camera)
            refused |=
                prof_read_switch(file, kSensorDspSection, key_name(camera, kSensorDspSettingTable[s]),
                                 sensor_dsp_rule(s), cams[camera].items[s], values) == KeyRead::refused;
    if (refused) return false;
    // The record's entries that no key of the section stands for (cameras 3 to
    // 7, other registers or kinds) are the module's own settings: kept, in
    // their order, in the free slots behind the rebuilt ones.
    std::vector<sensor_reg_entry> unlisted;
    for (std::size_t i = 0; i < kSensorRegEntries; ++i) {
        const sensor_reg_entry e = get_sensor_reg_entry(rec, i);
        if (e != sensor_reg_entry{} &&
            (e.camera() >= kSensorDspCameras || setting_of(e) == kSensorDspSettings))
            unlisted.push_back(e);
    }
    sensor_dsp_to_table(rec, cams);
    std::size_t slot = kSensorDspCameras * kSensorDspSettings;
    for (const sensor_reg_entry& e : unlisted) put_sensor_reg_entry(rec, slot++, e);
    if (slot > kSensorRegEntries)
        log_printf(
            "[Warning] %zu of the module's sensor register entries that the sensor dsp section does not "
            "show found no free slot and are not written.\n",
            slot - kSensorRegEntries);
    return true;
}

}  // namespace kiv
