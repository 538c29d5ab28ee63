// kivuhid: puts the simulated modules of a scenario on the kernel's HID stack
// through /dev/uhid, so that the programs reach them as they reach real
// modules (hidapi over hidraw, Wine's HID stack over the same devices). It
// serves until it is stopped (SIGINT, SIGTERM), then saves the modules to
// the state file when one was given. Exit status: 0 stopped, 1 failed, 2 usage.
#include <CLI/CLI.hpp>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/clock.hpp"
#include "platform/output_file.hpp"
#include "platform/path_text.hpp"
#include "sim_session.hpp"
#include "uhid_bridge.hpp"

namespace {

volatile sig_atomic_t g_stop = 0;

void on_stop_signal(int) { g_stop = 1; }

void catch_stop_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

std::string id_text(std::uint16_t vendor, std::uint16_t product) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", vendor, product);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Puts the simulated modules of a scenario on the kernel's HID stack (through\n"
        "/dev/uhid), each as a HID device with the module's feature reports, its\n"
        "identifiers and its place as the device's phys. kivtool and kivconsole then\n"
        "reach them without --sim, as real modules. A module that leaves the bus (a\n"
        "reset) is taken off the kernel at once and put back when it returns.\n"
        "Serves until SIGINT or SIGTERM, then saves the state file when one was given.",
        "kivuhid"};
    app.footer(
        "Exit status: 0 stopped, 1 failed, 2 usage error. Needs the kernel's uhid module\n"
        "and access to /dev/uhid (as root, or by a udev rule).");
    std::string scenario, state_file, ready_file;
    bool verbose = false, no_places = false;
    std::string leaving = "after-answer";
    app.add_option("SCENARIO", scenario,
                   "JSON scenario file (docs/simulator.md); none: the default one module");
    app.add_option("--sim-state", state_file,
                   "Load the modules from FILE when it exists, save them back there when stopped");
    app.add_option("--ready-file", ready_file,
                   "Write the served devices to FILE (one line each: VVVV:PPPP PLACE NODE) once the kernel "
                   "has made every device's hidraw node");
    app.add_flag("--no-places", no_places,
                 "Give the devices no phys, so that the programs read no place for them (a device that "
                 "cannot say where it sits)");
    app.add_option(
           "--leaving", leaving,
           "When the device of a module that leaves the bus on a request (a reset) goes: after-answer "
           "(once the answer has reached the caller), right-after-answer (at once: the kernel may lose "
           "the answer), before-answer (unanswered: the request fails)")
        ->check(CLI::IsMember({"after-answer", "right-after-answer", "before-answer"}))
        ->capture_default_str();
    app.add_flag("-v,--verbose", verbose, "Say when a module's device is made and destroyed");
    CLI11_PARSE(app, argc, argv);

    std::string why;
    if (!kiv::uhid::uhid_available(&why)) {
        std::fprintf(stderr, "kivuhid: %s (load the kernel's uhid module; run as root)\n", why.c_str());
        return 1;
    }
    kiv::app::SimStartError start_error;
    auto session = kiv::app::SimSession::start(kiv::platform::utf8_path(scenario),
                                               kiv::platform::utf8_path(state_file), &start_error);
    if (!session) {
        std::fprintf(stderr, "kivuhid: %s\n", start_error.text.c_str());
        return start_error.source == kiv::app::SimStartError::Source::scenario ? 2 : 1;
    }
    // The modules keep real time whatever the scenario asks: the kernel's and
    // the programs' waits are real.
    kiv::platform::SystemClock real_time;
    kiv::platform::ScopedClock use_real_time(real_time);
    catch_stop_signals();

    int status = 0;
    {
        kiv::uhid::BridgeOptions options;
        options.places = !no_places;
        options.leaving = leaving == "before-answer"        ? kiv::uhid::Leaving::before_answer
                          : leaving == "right-after-answer" ? kiv::uhid::Leaving::right_after_answer
                                                            : kiv::uhid::Leaving::after_answer;
        options.note = [verbose](const std::string& what) {
            if (verbose) std::fprintf(stderr, "kivuhid: %s\n", what.c_str());
        };
        kiv::uhid::UhidBridge bridge(session->simulator(), options);
        if (!bridge.wait_for_nodes(10000, &why)) {
            std::fprintf(stderr, "kivuhid: %s\n", why.c_str());
            return 1;
        }
        std::string served;
        for (const auto& itf : bridge.served())
            served += id_text(itf.vendor_id, itf.product_id) + " " + itf.place + " " + itf.hidraw_node + "\n";
        std::fputs(served.c_str(), stdout);
        std::fflush(stdout);
        if (!ready_file.empty() &&
            !kiv::platform::write_output_file(kiv::platform::utf8_path(ready_file), served, &why)) {
            std::fprintf(stderr, "kivuhid: %s\n", why.c_str());
            return 1;
        }
        while (!g_stop) {
            if (!bridge.serve(20, &why)) {
                std::fprintf(stderr, "kivuhid: %s\n", why.c_str());
                status = 1;
                break;
            }
            // Nobody reads the trace here; it would only grow.
            session->simulator().clear_trace();
        }
    }
    if (!session->save(&why)) {
        std::fprintf(stderr, "kivuhid: cannot save the state: %s\n", why.c_str());
        return 1;
    }
    return status;
}
