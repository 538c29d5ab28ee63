// kivtool image-info: loads and verifies a firmware image file and prints it,
// without any module.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ops/firmware_image.hpp"
#include "platform/path_text.hpp"
#include "tool_command.hpp"

namespace kiv::tool {
namespace {

// Filled by the command line parser and read when the command runs. The kind stays text here and
// is turned into an ImageKind by kind_named.
struct ImageInfoOptions {
    std::string path;
    std::string kind;  // empty: found from the file
};

// What image-info shows, gathered first and then printed or put into the JSON document.
struct Shown {
    std::vector<std::string> lines;
    nlohmann::json json = nlohmann::json::object();
};

// Pads to eight digits, so 0x1f becomes "0x0000001f". That is ten characters and the terminating
// null, which fits the 16 bytes.
std::string hex32(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", v);
    return text;
}

// The column widths match the heading row that shown_of prints: 16 for the name, and 10 for each
// number, which is what "0x" and eight digits take. A longer name is not cut but pushes the
// columns right; a line over 127 characters is cut by snprintf.
std::string region_line(const char* name, std::uint32_t address, std::uint32_t length,
                        const std::string& crc) {
    char text[128];
    std::snprintf(text, sizeof text, "  %-16s 0x%08x  0x%08x  %s", name, address, length, crc.c_str());
    return text;
}

// Adds one region to the lines and to the JSON document together, so the two stay in step. A null
// crc means the region has no CRC of its own; the caller must then pass crc_note, because a
// std::string cannot be built from a null pointer.
void add_region(Shown& out, const char* name, std::uint32_t address, std::uint32_t length,
                const std::uint32_t* crc, const char* crc_note = nullptr) {
    out.lines.push_back(region_line(name, address, length, crc ? hex32(*crc) : std::string(crc_note)));
    nlohmann::json r = {{"name", name}, {"address", address}, {"length", length}};
    // Both branches are wrapped in nlohmann::json because the conditional operator needs one
    // common type. A region without a CRC gets a JSON null, and the note appears in the text only.
    r["crc"] = crc ? nlohmann::json(*crc) : nlohmann::json(nullptr);
    out.json["regions"].push_back(std::move(r));
}

// The three versions go to the top level of the JSON document under the same keys for every image
// kind, so a reader of it need not look at "kind" first.
void add_versions(Shown& out, const ops::Versions& v) {
    out.lines.push_back("Versions: boot " + v.boot + ", normal code " + v.normal + ", update code " +
                        v.update);
    out.json["boot"] = v.boot;
    out.json["normal"] = v.normal;
    out.json["update"] = v.update;
}

// The lines and the JSON document of a verified image.
Shown shown_of(const ops::ImageInfo& info) {
    Shown out;
    out.json["kind"] = std::string(ops::image_kind_name(info.kind));
    char line[128];
    // The kind decides which fields of info are shown: a full image uses the regions, the mode bit
    // and the model configuration, the other two use code_length. The buffer "line" can be reused
    // because push_back makes a string of its own from it each time.
    switch (info.kind) {
        case ops::ImageKind::full: {
            // Set before the loop so that an image with no regions still gives an empty array, not
            // a missing key.
            out.json["regions"] = nlohmann::json::array();
            out.lines.push_back("Full image, every region verified against its CRC.");
            std::snprintf(line, sizeof line, "  %-16s %-10s  %-10s  %s", "region", "address", "length",
                          "CRC");
            out.lines.push_back(line);
            // Turns the optional CRC into a pointer, null when there is none. The pointer refers
            // into info.regions, which outlives the call because the loop takes each region by
            // reference.
            for (const auto& r : info.regions)
                add_region(out, r.name.c_str(), r.address, r.length, r.crc ? &*r.crc : nullptr,
                           "(repeats the header)");
            out.lines.push_back(std::string("Mode bit: ") +
                                (info.update_mode_bit ? "1 (update mode)" : "0 (normal mode)"));
            out.json["mode"] = info.update_mode_bit ? "update" : "normal";
            add_versions(out, info.versions);
            // The widths are minimums: 0x103 is shown as "0x0103". The JSON document gets the same
            // three values as numbers.
            std::snprintf(line, sizeof line,
                          "Model configuration: record version 0x%04x, vendor 0x%04x, product 0x%04x",
                          info.model_config_record_version, info.model_config_ids.vid,
                          info.model_config_ids.pid);
            out.lines.push_back(line);
            out.json["model_config"] = {{"record_version", info.model_config_record_version},
                                        {"vendor", info.model_config_ids.vid},
                                        {"product", info.model_config_ids.pid}};
            out.lines.push_back("Module identifier match: skipped, no module is involved.");
            break;
        }
        case ops::ImageKind::legacy:
            out.lines.push_back("Legacy image (product 0x3001 module); the program verifies no CRC of it.");
            std::snprintf(line, sizeof line, "  normal code: 0x%08zx bytes", info.code_length);
            out.lines.push_back(line);
            // The key differs from the flash builder's "code_length", although both come from
            // info.code_length, so a reader of the JSON document has to choose the key by "kind".
            out.json["normal_code_length"] = info.code_length;
            add_versions(out, info.versions);
            break;
        case ops::ImageKind::flash_builder:
            out.lines.push_back("Flash builder file, code and version string verified against their CRCs.");
            std::snprintf(line, sizeof line, "  code: 0x%08zx bytes", info.code_length);
            out.lines.push_back(line);
            out.json["code_length"] = info.code_length;
            add_versions(out, info.versions);
            break;
    }
    return out;
}

// Returns no value for an empty name, which leaves the kind to be found from the file. An
// unmatched name gives the same result, so a kind added to the --kind check must be added here
// too, or it would silently turn into detection.
std::optional<ops::ImageKind> kind_named(const std::string& name) {
    if (name == "full") return ops::ImageKind::full;
    if (name == "legacy") return ops::ImageKind::legacy;
    if (name == "flash-builder") return ops::ImageKind::flash_builder;
    return std::nullopt;
}

const bool image_info_registered = register_command("image-info", [](CLI::App& app) -> RunCommand {
    auto opt = std::make_shared<ImageInfoOptions>();
    auto* sub =
        app.add_subcommand("image-info", "Load, verify and print a firmware image file (no module needed)");
    sub->add_option("FILE", opt->path, "The image file")->required();
    sub->add_option("--kind", opt->kind,
                    "full, legacy (product 0x3001 module) or flash-builder; without it the kind is\n"
                    "found from the file, and with it a file of another kind is refused")
        ->check(CLI::IsMember({"full", "legacy", "flash-builder"}));
    sub->footer(
        "Reads the file as a firmware update would and checks every region against its\n"
        "CRC, then prints the regions, the version strings and the identifiers the\n"
        "model configuration names. The match of those identifiers with a module is\n"
        "skipped. On failure one line says which check failed (-v shows the whole log).\n"
        "Exit status: 0 the image is valid, 1 it is not (or cannot be read), 2 usage error.");
    declare_command_files(sub, [opt] {
        return std::vector<CommandFile>{{"the image file (" + opt->path + ")", opt->path, false}};
    });
    return [opt](ToolContext& ctx) {
        const auto inspected =
            ops::inspect_image(ctx.session, platform::utf8_path(opt->path), kind_named(opt->kind));
        if (!inspected.ok()) ctx.fail(inspected.outcome.error, inspected.outcome.message);
        if (inspected.outcome.error == ops::ErrorCode::file_unreadable) {
            ctx.hint = "The image file " + opt->path + " cannot be read.";
            return false;
        }
        if (!inspected.ok()) {
            // The failed check says it all; the loaders' header dumps stay for -v.
            ctx.hint = "The file " + opt->path + " is not a valid " +
                       (opt->kind.empty() ? std::string("firmware") : opt->kind) + " image.";
            return false;
        }
        Shown shown = shown_of(inspected.value);
        shown.json["file"] = opt->path;
        if (ctx.json) {
            ctx.result["image"] = std::move(shown.json);
        } else {
            std::printf("Image file %s\n", opt->path.c_str());
            for (const auto& line : shown.lines) std::printf("%s\n", line.c_str());
        }
        std::fflush(stdout);
        return true;
    };
});

}  // namespace
}  // namespace kiv::tool
