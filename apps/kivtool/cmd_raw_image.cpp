// kivtool raw-image: the console's "Get raw Img", saved as PNG files.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "codec/png.hpp"
#include "console/camera_image_command.hpp"
#include "terminal_ui.hpp"
#include "tool_command.hpp"

namespace kiv::tool {
namespace {

struct RawImageOptions {
    std::string left = "cam_l.png";
    std::string right = "cam_r.png";
    unsigned line_height = 3;
};

// Each image line repeated `line_height` times, as the console stretches it.
std::vector<std::uint8_t> stretch(const std::vector<std::uint8_t>& grey, unsigned line_height) {
    std::vector<std::uint8_t> out;
    out.reserve(grey.size() * line_height);
    for (std::size_t y = 0; y < console::kCamHeight; ++y)
        for (unsigned r = 0; r < line_height; ++r)
            out.insert(out.end(), grey.begin() + static_cast<std::ptrdiff_t>(y * console::kCamWidth),
                       grey.begin() + static_cast<std::ptrdiff_t>((y + 1) * console::kCamWidth));
    return out;
}

// Writes through a temporary file in the same folder, so that a failed write
// never leaves half a file under the wanted name.
bool write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::path temp = path;
    temp += ".tmp";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!f.flush()) {
            f.close();
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) std::filesystem::remove(temp, ec);
    return !ec;
}

bool save_image(const TerminalUi& ui, std::string_view control, const char* camera, const std::string& file,
                unsigned line_height) {
    const std::vector<std::uint8_t>* grey = ui.image(control);
    if (!grey) return true;  // not captured: nothing to save
    const std::uint32_t height = static_cast<std::uint32_t>(console::kCamHeight * line_height);
    const auto png = codec::encode_grey_png(console::kCamWidth, height, stretch(*grey, line_height));
    if (png.empty() || !write_file(file, png)) {
        std::fprintf(stderr, "Cannot write the %s camera image to %s\n", camera, file.c_str());
        return false;
    }
    std::printf("Wrote the %s camera image (%zu x %u) to %s\n", camera, console::kCamWidth,
                static_cast<unsigned>(height), file.c_str());
    std::fflush(stdout);
    return true;
}

const bool registered = register_command("raw-image", [](CLI::App& app) -> RunCommand {
    auto* sub =
        app.add_subcommand("raw-image", "Capture one raw line image from each camera and save them as PNG");
    sub->footer(
        "Finds the first known module and captures the left camera, then the right\n"
        "one (the console's \"Get raw Img\"). Each image is 8 lines of 640 pixels in\n"
        "grey levels; like the console, every line is drawn LINE_HEIGHT rows high.\n"
        "Prints \"Get raw image done.\", or \"Fail to get L-cam raw image.\" /\n"
        "\"Fail to get R-cam raw image.\" for the camera that failed (a left image\n"
        "captured before a right failure is still saved); \"Fail to get cam raw\n"
        "image.\" when no module is found. Existing files are replaced.");
    auto opt = std::make_shared<RawImageOptions>();
    sub->add_option("--left", opt->left, "PNG file for the left camera (default cam_l.png)")
        ->type_name("FILE");
    sub->add_option("--right", opt->right, "PNG file for the right camera (default cam_r.png)")
        ->type_name("FILE");
    sub->add_option("--line-height", opt->line_height, "Rows per image line in the file, 1 to 16 (default 3)")
        ->check(CLI::Range(1u, 16u));
    return [opt](ToolContext& ctx) {
        bool ok = false;
        ctx.form.runner().run([&] { ok = console::get_raw_image_command(ctx.ui); });
        bool saved = save_image(ctx.ui, "img_cam_l", "left", opt->left, opt->line_height);
        saved = save_image(ctx.ui, "img_cam_r", "right", opt->right, opt->line_height) && saved;
        if (!saved) ctx.hint = "Check that the folder of the image files exists and is writable.";
        return ok && saved;
    };
});

}  // namespace
}  // namespace kiv::tool
