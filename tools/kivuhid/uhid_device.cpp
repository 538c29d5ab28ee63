/*
 * Talks to the kernel's uhid driver by writing and reading whole uhid_event records on one
 * descriptor per device. Creation opens the descriptor and writes a create event; after that the
 * owner polls it, reads requests one at a time and writes each reply under the id the request
 * carried. Destruction writes a destroy event and closes the descriptor. The hidraw node is not
 * reported over this channel, so it is looked up in sysfs by the serial and place given at
 * creation.
 */
#include "uhid_device.hpp"

#include <errno.h>
#include <fcntl.h>
#include <linux/uhid.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace kiv::uhid {

namespace {

constexpr const char* kUhidPath = "/dev/uhid";

std::string system_text(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

// An interrupted write is tried again; any other error or a short count fails, with errno left for
// the caller's message.
bool write_event(int fd, const uhid_event& ev) {
    for (;;) {
        const ssize_t n = ::write(fd, &ev, sizeof ev);
        if (n == static_cast<ssize_t>(sizeof ev)) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

// Cuts text that is too long and always ends it with a zero: a 64-byte field takes at most 63
// characters.
void copy_text(__u8* to, std::size_t size, const std::string& text) {
    const std::size_t n = std::min(size - 1, text.size());
    std::memcpy(to, text.data(), n);
    to[n] = 0;
}

// The value of `key` in a sysfs uevent file ("HID_UNIQ=..."), or empty.
std::string uevent_value(const std::filesystem::path& uevent, const std::string& key) {
    // A file that cannot be opened fails the first getline, so it reads as a missing key.
    std::ifstream in(uevent);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    return {};
}

}  // namespace

// Opening alone makes no device, so this check leaves nothing behind.
bool uhid_available(std::string* why) {
    const int fd = ::open(kUhidPath, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        if (why) *why = system_text(kUhidPath, errno);
        return false;
    }
    ::close(fd);
    return true;
}

std::unique_ptr<UhidDevice> UhidDevice::create(const DeviceIdentity& identity,
                                               std::span<const std::uint8_t> descriptor, std::string* error) {
    // Must come before the memcpy below, as rd_data holds no more than this.
    if (descriptor.size() > HID_MAX_DESCRIPTOR_SIZE) {
        if (error) *error = "report descriptor too long";
        return nullptr;
    }
    // Non-blocking, because the bridge reads until nothing is waiting; a blocking read would hang
    // there once the queue is empty.
    const int fd = ::open(kUhidPath, O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (error) *error = system_text(kUhidPath, errno);
        return nullptr;
    }
    uhid_event ev{};
    ev.type = UHID_CREATE2;
    copy_text(ev.u.create2.name, sizeof ev.u.create2.name, identity.name);
    copy_text(ev.u.create2.phys, sizeof ev.u.create2.phys, identity.phys);
    copy_text(ev.u.create2.uniq, sizeof ev.u.create2.uniq, identity.uniq);
    ev.u.create2.rd_size = static_cast<__u16>(descriptor.size());
    // A USB device to its users (hidapi reports the bus, Wine's bus driver takes it as one).
    ev.u.create2.bus = BUS_USB;
    ev.u.create2.vendor = identity.vendor_id;
    ev.u.create2.product = identity.product_id;
    ev.u.create2.version = 0x0100;
    std::memcpy(ev.u.create2.rd_data, descriptor.data(), descriptor.size());
    if (!write_event(fd, ev)) {
        // The text is built before close, which may change errno.
        if (error) *error = system_text("UHID_CREATE2", errno);
        ::close(fd);
        return nullptr;
    }
    // The constructor is private, out of make_unique's reach. From here the object owns fd.
    return std::unique_ptr<UhidDevice>(new UhidDevice(fd, identity));
}

UhidDevice::~UhidDevice() {
    if (fd_ < 0) return;
    uhid_event ev{};
    ev.type = UHID_DESTROY;
    write_event(fd_, ev);
    ::close(fd_);
}

// True with Kind::none means the queue is empty, true with Kind::other means an event was consumed
// that needs no reply, so the caller should read on.
bool UhidDevice::read_request(Request& request, std::string* error) {
    request = Request{};
    uhid_event ev{};
    const ssize_t n = ::read(fd_, &ev, sizeof ev);
    if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) return true;  // nothing waiting
        if (error) *error = system_text("read /dev/uhid", errno);
        return false;
    }
    request.kind = Request::Kind::other;
    switch (ev.type) {
        case UHID_GET_REPORT:
            request.kind = Request::Kind::get_report;
            request.id = ev.u.get_report.id;
            request.report_number = ev.u.get_report.rnum;
            request.feature = ev.u.get_report.rtype == UHID_FEATURE_REPORT;
            break;
        case UHID_SET_REPORT: {
            request.kind = Request::Kind::set_report;
            request.id = ev.u.set_report.id;
            request.report_number = ev.u.set_report.rnum;
            request.feature = ev.u.set_report.rtype == UHID_FEATURE_REPORT;
            // The size is capped at the length of the event's data array, so the copy stays inside
            // it.
            const std::size_t size = std::min<std::size_t>(ev.u.set_report.size, UHID_DATA_MAX);
            request.data.assign(ev.u.set_report.data, ev.u.set_report.data + size);
            break;
        }
        default:
            break;  // start, stop, open, close, output: nothing to answer
    }
    return true;
}

bool UhidDevice::reply_get(std::uint32_t id, bool failed, std::span<const std::uint8_t> data) {
    uhid_event ev{};
    ev.type = UHID_GET_REPORT_REPLY;
    ev.u.get_report_reply.id = id;
    // Any error reaches the caller as EIO.
    ev.u.get_report_reply.err = failed ? EIO : 0;
    const std::size_t size = failed ? 0 : std::min<std::size_t>(data.size(), UHID_DATA_MAX);
    ev.u.get_report_reply.size = static_cast<__u16>(size);
    // An empty span may have a null pointer, which memcpy must not be given.
    if (size) std::memcpy(ev.u.get_report_reply.data, data.data(), size);
    return write_event(fd_, ev);
}

bool UhidDevice::reply_set(std::uint32_t id, bool failed) {
    uhid_event ev{};
    ev.type = UHID_SET_REPORT_REPLY;
    ev.u.set_report_reply.id = id;
    ev.u.set_report_reply.err = failed ? EIO : 0;
    return write_event(fd_, ev);
}

std::string UhidDevice::hidraw_node() const {
    std::error_code ec;
    // With ec given, a directory that cannot be opened yields no entries instead of throwing, and
    // the result is empty.
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/hidraw", ec)) {
        const auto uevent = entry.path() / "device" / "uevent";
        // Both must match; a device made without a place has an empty phys, which equals an empty
        // or absent HID_PHYS.
        if (uevent_value(uevent, "HID_UNIQ") == identity_.uniq &&
            uevent_value(uevent, "HID_PHYS") == identity_.phys)
            return "/dev/" + entry.path().filename().string();
    }
    return {};
}

}  // namespace kiv::uhid
