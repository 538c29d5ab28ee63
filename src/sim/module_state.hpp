#pragma once
// Everything a simulated module keeps between runs: identity, firmware mode,
// flash, device information area, version strings, status flags and the fault
// knobs with their counters. Plain data, saved and loaded as a whole.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/diag_state.hpp"

namespace kiv::sim {

struct UsbId {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    friend bool operator==(const UsbId&, const UsbId&) = default;
};

// The firmware that runs, as the firmware-mode query answers it.
enum class FwMode : std::uint8_t {
    normal = 0x50,         // 'P'
    update = 0x58,         // 'X'
    flash_builder = 0x49,  // 'I'
};

inline constexpr std::size_t kFlashSize = 0x80000;
inline constexpr std::size_t kDeviceInfoSize = 0x10000;
inline constexpr std::uint32_t kDefaultOffBusMs = 300;

// Which direction of a report the module refuses.
struct RejectRule {
    std::uint8_t report = 0;
    bool set = false;
    bool get = false;
    friend bool operator==(const RejectRule&, const RejectRule&) = default;
};

struct SimFaults {
    std::vector<RejectRule> reject;
    std::uint32_t not_connected_exchanges = 0;  // counts down with every exchange it spoils
    bool stay_on_bus_on_reset = false;          // restarts in place: never leaves the bus
    bool never_return_after_reset = false;      // leaves the bus for good
    std::optional<UsbId> return_as;             // listed under this identifier after a reset
    bool opened_elsewhere = false;              // listed, but every open fails
    std::uint32_t busy_reads_after_write = 0;   // header reads that answer busy after each write
    bool always_busy = false;
    struct FailChecks {  // these checks of the firmware always find a mismatch
        bool code = false;
        bool version_string = false;
        bool model_config = false;
        bool flash_layout = false;  // the flash builder's range check (report 33)
        bool calibration = false;   // the normal firmware's check of the calibration area (request bit 2)
        friend bool operator==(const FailChecks&, const FailChecks&) = default;
    } fail_checks;
    struct DropOffBus {  // the count-th exchange of `report` (0: any) is lost: the module restarts off the
                         // bus
        std::uint8_t report = 0;
        std::uint32_t count = 0;  // 0: off
        std::uint32_t seen = 0;   // exchanges of that report so far
        bool for_good = false;    // it does not come back from this drop (later resets are not affected)
        bool answered = false;    // the exchange is answered first, then the module restarts off the bus
        friend bool operator==(const DropOffBus&, const DropOffBus&) = default;
    } drop_off_bus_at;
    struct ShortRead {  // the count-th get of `report` (0: any) answers only `length` bytes
        std::uint8_t report = 0;
        std::uint32_t count = 0;   // 0: off
        std::uint32_t length = 0;  // bytes answered, report identifier included
        std::uint32_t seen = 0;    // gets of that report so far
        friend bool operator==(const ShortRead&, const ShortRead&) = default;
    } short_read_at;
    bool update_code_broken = false;  // the boot loader will not start the update code
    std::uint32_t model_config_repeat_chunk =
        0;                               // this chunk of a report-9 read repeats the one before (0: off)
    bool refuse_device_version = false;  // the device-version query (report 10 command 0x40010000) is refused
    bool reset_answer_lost = false;      // a restart request's answer is lost as the module leaves the bus
    // In every calibration read, this data report (from 0) carries the offset and data of the next one.
    std::optional<std::uint32_t> calibration_skip_offset_at_chunk;
    friend bool operator==(const SimFaults&, const SimFaults&) = default;
};

struct VersionStrings {
    std::string boot;
    std::string normal;
    std::string update;
    friend bool operator==(const VersionStrings&, const VersionStrings&) = default;
};

struct ModuleState {
    UsbId normal_id;                    // listed under this in normal mode
    UsbId update_id;                    // ... in update mode
    UsbId flash_builder_id;             // ... while the flash builder runs
    UsbId listed_id;                    // the identifier it is listed under now
    std::uint32_t interface_flags = 1;  // bit 0: the interface is active
    FwMode mode = FwMode::normal;
    VersionStrings versions;
    std::uint32_t device_version = 0;  // answer to the device-version query
    std::uint32_t reset_off_bus_ms = kDefaultOffBusMs;
    std::vector<std::uint8_t> flash;             // kFlashSize bytes, 0xFF where erased
    std::vector<std::uint8_t> device_info;       // kDeviceInfoSize bytes; the header lives at 0
    std::uint16_t model_config_version = 0x103;  // the record built at 0x8000 of device_info
    std::uint8_t calibration_version = 10;       // the record built in the flash's calibration area
    bool code_verified = true;  // status bit 2: the last check of request bit 2 found its region intact
    bool version_string_crc_ok = true;
    bool model_config_crc_ok = true;
    std::uint32_t busy_reads_left = 0;
    bool gone = false;  // left the bus after a reset and will not come back
    SimFaults faults;
    DiagState diag;  // camera registers, camera images, test results
    friend bool operator==(const ModuleState&, const ModuleState&) = default;
};

// The identifier a module in `mode` is listed under.
UsbId id_for_mode(const ModuleState& s, FwMode mode);
// "normal", "update", "flash_builder".
const char* mode_name(FwMode mode);
std::optional<FwMode> mode_from_name(const std::string& name);

}  // namespace kiv::sim
