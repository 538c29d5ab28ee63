// kivtool image-info: loads and verifies a firmware image file and prints it,
// without any module.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "codec/bytes.hpp"
#include "fwupdate/flash_builder_file.hpp"
#include "fwupdate/image_file.hpp"
#include "fwupdate/legacy_image.hpp"
#include "log/log.hpp"
#include "platform/input_file.hpp"
#include "platform/path_text.hpp"
#include "tool_command.hpp"

namespace kiv::tool {
namespace {

struct ImageInfoOptions {
    std::string path;
    std::string kind;  // empty: found from the file
};

// What image-info shows, gathered first and then printed or put into the JSON document.
struct Shown {
    std::vector<std::string> lines;
    nlohmann::json json = nlohmann::json::object();
};

std::string hex32(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", v);
    return text;
}

std::string region_line(const char* name, std::uint32_t address, std::uint32_t length, const std::string& crc) {
    char text[128];
    std::snprintf(text, sizeof text, "  %-16s 0x%08x  0x%08x  %s", name, address, length, crc.c_str());
    return text;
}

void add_region(Shown& out, const char* name, std::uint32_t address, std::uint32_t length, const std::uint32_t* crc,
                const char* crc_note = nullptr) {
    out.lines.push_back(region_line(name, address, length, crc ? hex32(*crc) : std::string(crc_note)));
    nlohmann::json r = {{"name", name}, {"address", address}, {"length", length}};
    r["crc"] = crc ? nlohmann::json(*crc) : nlohmann::json(nullptr);
    out.json["regions"].push_back(std::move(r));
}

void add_versions(Shown& out, const std::string& boot, const std::string& normal, const std::string& update) {
    out.lines.push_back("Versions: boot " + boot + ", normal code " + normal + ", update code " + update);
    out.json["boot"] = boot;
    out.json["normal"] = normal;
    out.json["update"] = update;
}

bool show_full(ImageSource& source, Shown& out) {
    auto image = std::make_unique<fw_image>();
    if (!load_fw_image_without_module(source, image.get())) return false;
    const kiv_fw_hdr& h = image->hdr;
    const kiv_fw_extra_hdr& x = image->extra_hdr;
    out.json["kind"] = "full";
    out.json["regions"] = nlohmann::json::array();
    out.lines.push_back("Full image, every region verified against its CRC.");
    char head[96];
    std::snprintf(head, sizeof head, "  %-16s %-10s  %-10s  %s", "region", "address", "length", "CRC");
    out.lines.push_back(head);
    auto desc = [&](const char* name, FwRegion r) {
        const FwRegionDesc d = h.region(r);
        add_region(out, name, d.offset, d.length, &d.crc);
    };
    desc("normal code", FwRegion::normal_code);
    desc("update code", FwRegion::update_code);
    add_region(out, "boot loader", x.boot_loader_offset, x.boot_loader_length, &x.boot_loader_crc);
    add_region(out, "header copy", x.fw_hdr_offset, x.fw_hdr_length, nullptr, "(repeats the header)");
    desc("version string", FwRegion::version_string);
    desc("model config", FwRegion::model_config);
    desc("calibration", FwRegion::calibration);
    out.lines.push_back("Mode bit: " + std::to_string(h.mode_bit()) + (h.mode_bit() ? " (update mode)" : " (normal mode)"));
    out.json["mode"] = h.mode_bit() ? "update" : "normal";
    add_versions(out, image->ver_str.text(ver_which::boot), image->ver_str.text(ver_which::normal),
                 image->ver_str.text(ver_which::update));
    kiv_dev_id ids;
    image_model_cfg_ids(image->model_cfg_area, &ids);  // the load has checked the record version
    const std::uint16_t record_version = codec::get_u16le(image->model_cfg_area, 2);
    char line[128];
    std::snprintf(line, sizeof line, "Model configuration: record version 0x%04x, vendor 0x%04x, product 0x%04x",
                  record_version, ids.vid, ids.pid);
    out.lines.push_back(line);
    out.json["model_config"] = {{"record_version", record_version}, {"vendor", ids.vid}, {"product", ids.pid}};
    out.lines.push_back("Module identifier match: skipped, no module is involved.");
    release_fw_image(image.get());
    return true;
}

bool show_legacy(ImageSource& source, Shown& out) {
    fw_image_legacy image;
    if (!load_fw_image_legacy(source, &image)) return false;
    out.json["kind"] = "legacy";
    out.lines.push_back("Legacy image (product 0x3001 module); the program verifies no CRC of it.");
    char line[96];
    std::snprintf(line, sizeof line, "  normal code: 0x%08zx bytes", image.normal_code.size());
    out.lines.push_back(line);
    out.json["normal_code_length"] = image.normal_code.size();
    add_versions(out, image.ver_str.text(ver_which::boot), image.ver_str.text(ver_which::normal),
                 image.ver_str.text(ver_which::update));
    release_fw_image(&image);
    return true;
}

bool show_flash_builder(ImageSource& source, Shown& out) {
    auto image = std::make_unique<fw_image>();
    if (!load_flash_builder_file(source, image.get())) return false;
    out.json["kind"] = "flash-builder";
    out.lines.push_back("Flash builder file, code and version string verified against their CRCs.");
    char line[96];
    std::snprintf(line, sizeof line, "  code: 0x%08zx bytes", image->normal_code.size());
    out.lines.push_back(line);
    out.json["code_length"] = image->normal_code.size();
    add_versions(out, image->ver_str.text(ver_which::boot), image->ver_str.text(ver_which::normal),
                 image->ver_str.text(ver_which::update));
    release_fw_image(image.get());
    return true;
}

using ShowKind = bool (*)(ImageSource&, Shown&);

ShowKind show_for(const std::string& kind) {
    if (kind == "legacy") return show_legacy;
    if (kind == "flash-builder") return show_flash_builder;
    return show_full;
}

// Legacy images and flash builder files share one layout; the size of the
// version-string record the header names tells them apart (184 bytes: the
// legacy module's 8-bit record; the flash builder carries the wide one).
bool legacy_sized(std::FILE* file) {
    kiv_fw_hdr hdr;
    std::rewind(file);
    if (std::fread(hdr.bytes.data(), 1, hdr.bytes.size(), file) != hdr.bytes.size()) return false;
    return hdr.region(FwRegion::version_string).length == kVerStr8BitSize;
}

// Without --kind: the first kind whose loader takes the file, a full image
// first; when none does, the full image loader's failure is the one reported.
bool show_found_kind(std::FILE* file, Shown& out) {
    std::string full_failure;
    const bool legacy_first = legacy_sized(file);
    for (const char* kind : {"full", legacy_first ? "legacy" : "flash-builder", legacy_first ? "flash-builder" : "legacy"}) {
        std::rewind(file);
        FileImageSource source(file);
        Shown attempt;
        log_clear();
        if (show_for(kind)(source, attempt)) {
            out = std::move(attempt);
            return true;
        }
        if (full_failure.empty()) full_failure = log_history();
    }
    log_clear();
    log_printf("%s", full_failure.c_str());
    return false;
}

const bool image_info_registered = register_command("image-info", [](CLI::App& app) -> RunCommand {
    auto opt = std::make_shared<ImageInfoOptions>();
    auto* sub = app.add_subcommand("image-info", "Load, verify and print a firmware image file (no module needed)");
    sub->add_option("FILE", opt->path, "The image file")->required();
    sub->add_option("--kind", opt->kind,
                    "full, legacy (product 0x3001 module) or flash-builder; without it the kind is\n"
                    "found from the file, and with it a file of another kind is refused")
        ->check(CLI::IsMember({"full", "legacy", "flash-builder"}));
    sub->footer("Reads the file as a firmware update would and checks every region against its\n"
                "CRC, then prints the regions, the version strings and the identifiers the\n"
                "model configuration names. The match of those identifiers with a module is\n"
                "skipped. On failure the loader's message says what is wrong.\n"
                "Exit status: 0 the image is valid, 1 it is not (or cannot be read), 2 usage error.");
    return [opt](ToolContext& ctx) {
        std::string why;
        platform::InputFilePtr file = platform::open_input_file(platform::utf8_path(opt->path), &why);
        if (!file) {
            std::fprintf(stderr, "kivtool: %s\n", why.c_str());
            ctx.hint = "The image file " + opt->path + " cannot be read.";
            return false;
        }
        Shown shown;
        bool ok;
        if (opt->kind.empty()) {
            ok = show_found_kind(file.get(), shown);
        } else {
            FileImageSource source(file.get());
            ok = show_for(opt->kind)(source, shown);
        }
        if (!ok) {
            ctx.hint = opt->kind.empty()
                           ? "The file " + opt->path + " is not a valid firmware image; the last message above says which check failed."
                           : "The file " + opt->path + " is not a valid " + opt->kind + " image; the last message above says which check failed.";
            return false;
        }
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
