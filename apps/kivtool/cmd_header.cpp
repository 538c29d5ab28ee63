// kivtool header: the module's firmware header, and what it says.
#include <cstdio>

#include "ops/header.hpp"
#include "tool_command.hpp"

namespace kiv::tool {
namespace {

// Pairs one header region with its label. Both output forms walk the same table of these pairs, so
// a label changed there changes in the text and in the JSON document alike.
struct Region {
    FwRegion region;
    const char* name;
};
// The order here is the order of the output in both forms. The command's footer lists these five
// regions in words and has to be changed along with the table.
constexpr Region kRegions[] = {{FwRegion::update_code, "Update code"},
                               {FwRegion::normal_code, "Normal code"},
                               {FwRegion::calibration, "Calibration"},
                               {FwRegion::version_string, "Version string"},
                               {FwRegion::model_config, "Model configuration"}};

// The JSON key "address" carries the same d.offset that the text form prints as "offset". Numbers
// stay plain integers here, while the text shows them in hexadecimal.
nlohmann::json header_json(const kiv_fw_hdr& hdr) {
    nlohmann::json regions = nlohmann::json::array();
    for (const Region& r : kRegions) {
        const FwRegionDesc d = hdr.region(r.region);
        regions.push_back({{"name", r.name}, {"address", d.offset}, {"length", d.length}, {"crc", d.crc}});
    }
    return {
        {"mode_bit", hdr.mode_bit()}, {"mode", hdr.mode_bit() ? "update" : "normal"}, {"regions", regions}};
}

void print_header(ToolOutput& out, const kiv_fw_hdr& hdr) {
    out.print_text("Mode bit: %u (%s)\n", hdr.mode_bit(),
                   hdr.mode_bit() ? "update code starts" : "normal code starts");
    for (const Region& r : kRegions) {
        FwRegionDesc d = hdr.region(r.region);
        out.print_text("%-20s offset 0x%08x  length 0x%08x  CRC 0x%08x\n", r.name, d.offset, d.length, d.crc);
    }
    std::fflush(stdout);
}

// The initialiser makes the call during static initialisation, so the command is registered
// without anything naming it elsewhere. The outer lambda only declares the command line; the
// lambda it returns does the work once a context exists.
const bool header_registered = register_command("header", [](CLI::App& app) -> RunCommand {
    auto* sub = app.add_subcommand("header", "Read the module's firmware header and show it");
    sub->footer(
        "Finds the first known module and reads its firmware header (the console's\n"
        "\"Get Header\"). Prints \"Get fw header done.\" followed by the mode bit\n"
        "(1: the module starts its update code) and the five region descriptors\n"
        "(update code, normal code, calibration, version string, model configuration)\n"
        "with flash offset, length and CRC. Prints \"Fail to get fw header.\" when the\n"
        "header cannot be read, and \"Fail to get version string.\" (sic, as the console\n"
        "does) when no module is found.");
    return [](ToolContext& ctx) {
        const auto read = ops::read_header(ctx.session);
        // The value is used only past this check, so a failed read never reaches either output
        // form.
        if (!report_outcome(ctx, read.outcome)) return false;
        if (ctx.json)
            ctx.result["header"] = header_json(read.value);
        else
            print_header(ctx.out, read.value);
        return true;
    };
});

}  // namespace
}  // namespace kiv::tool
