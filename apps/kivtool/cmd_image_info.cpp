// kivtool image-info: loads and verifies a firmware image file and prints it,
// without any module.
#include <cstdio>
#include <memory>
#include <string>

#include "codec/bytes.hpp"
#include "fwupdate/flash_builder_file.hpp"
#include "fwupdate/image_file.hpp"
#include "fwupdate/legacy_image.hpp"
#include "platform/input_file.hpp"
#include "tool_command.hpp"

namespace kiv::tool {
namespace {

struct ImageInfoOptions {
    std::string path;
    std::string kind = "full";
};

void print_region(const char* name, std::uint32_t address, std::uint32_t length, const char* crc) {
    std::printf("  %-16s 0x%08x  0x%08x  %s\n", name, address, length, crc);
}

void print_region(const char* name, const FwRegionDesc& d) {
    char crc[16];
    std::snprintf(crc, sizeof crc, "0x%08x", d.crc);
    print_region(name, d.offset, d.length, crc);
}

void print_versions(const std::string& boot, const std::string& normal, const std::string& update) {
    std::printf("Versions: boot %s, normal code %s, update code %s\n", boot.c_str(), normal.c_str(),
                update.c_str());
}

bool show_full(ImageSource& source) {
    auto image = std::make_unique<fw_image>();
    if (!load_fw_image_without_module(source, image.get())) return false;
    const kiv_fw_hdr& h = image->hdr;
    const kiv_fw_extra_hdr& x = image->extra_hdr;
    std::printf("Full image, every region verified against its CRC.\n");
    std::printf("  %-16s %-10s  %-10s  %s\n", "region", "address", "length", "CRC");
    print_region("normal code", h.region(FwRegion::normal_code));
    print_region("update code", h.region(FwRegion::update_code));
    print_region("boot loader", {x.boot_loader_offset, x.boot_loader_length, x.boot_loader_crc});
    print_region("header copy", x.fw_hdr_offset, x.fw_hdr_length, "(repeats the header)");
    print_region("version string", h.region(FwRegion::version_string));
    print_region("model config", h.region(FwRegion::model_config));
    print_region("calibration", h.region(FwRegion::calibration));
    std::printf("Mode bit: %u (%s)\n", h.mode_bit(), h.mode_bit() ? "update mode" : "normal mode");
    print_versions(image->ver_str.text(ver_which::boot), image->ver_str.text(ver_which::normal),
                   image->ver_str.text(ver_which::update));
    kiv_dev_id ids;
    image_model_cfg_ids(image->model_cfg_area, &ids);  // the load has checked the record version
    std::printf("Model configuration: record version 0x%04x, vendor 0x%04x, product 0x%04x\n",
                codec::get_u16le(image->model_cfg_area, 2), ids.vid, ids.pid);
    std::printf("Module identifier match: skipped, no module is involved.\n");
    release_fw_image(image.get());
    return true;
}

bool show_legacy(ImageSource& source) {
    fw_image_legacy image;
    if (!load_fw_image_legacy(source, &image)) return false;
    std::printf("Legacy image (product 0x3001 module); the program verifies no CRC of it.\n");
    std::printf("  normal code: 0x%08zx bytes\n", image.normal_code.size());
    print_versions(image.ver_str.text(ver_which::boot), image.ver_str.text(ver_which::normal),
                   image.ver_str.text(ver_which::update));
    release_fw_image(&image);
    return true;
}

bool show_flash_builder(ImageSource& source) {
    auto image = std::make_unique<fw_image>();
    if (!load_flash_builder_file(source, image.get())) return false;
    std::printf("Flash builder file, code and version string verified against their CRCs.\n");
    std::printf("  code: 0x%08zx bytes\n", image->normal_code.size());
    print_versions(image->ver_str.text(ver_which::boot), image->ver_str.text(ver_which::normal),
                   image->ver_str.text(ver_which::update));
    release_fw_image(image.get());
    return true;
}

const bool registered = register_command("image-info", [](CLI::App& app) -> RunCommand {
    auto opt = std::make_shared<ImageInfoOptions>();
    auto* sub = app.add_subcommand("image-info", "Load, verify and print a firmware image file (no module needed)");
    sub->add_option("FILE", opt->path, "The image file")->required();
    sub->add_option("--kind", opt->kind, "full (default), legacy (product 0x3001 module) or flash-builder")
        ->check(CLI::IsMember({"full", "legacy", "flash-builder"}));
    sub->footer("Reads the file as a firmware update would and checks every region against its\n"
                "CRC, then prints the regions, the version strings and the identifiers the\n"
                "model configuration names. The match of those identifiers with a module is\n"
                "skipped. On failure the loader's message says what is wrong.\n"
                "Exit status: 0 the image is valid, 1 it is not (or cannot be read), 2 usage error.");
    return [opt](ToolContext& ctx) {
        std::string why;
        platform::InputFilePtr file = platform::open_input_file(opt->path, &why);
        if (!file) {
            std::fprintf(stderr, "kivtool: %s\n", why.c_str());
            ctx.hint = "";
            return false;
        }
        std::printf("Image file %s\n", opt->path.c_str());
        FileImageSource source(file.get());
        const bool ok = opt->kind == "legacy"          ? show_legacy(source)
                        : opt->kind == "flash-builder" ? show_flash_builder(source)
                                                       : show_full(source);
        std::fflush(stdout);
        if (!ok) ctx.hint = "The file is not a valid " + opt->kind + " image; the last message above says why.";
        return ok;
    };
});

}  // namespace
}  // namespace kiv::tool
