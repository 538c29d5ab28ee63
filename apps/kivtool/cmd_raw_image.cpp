// kivtool raw-image: one raw line image from each camera, saved as PNG files.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "codec/png.hpp"
#include "file_names.hpp"
#include "ops/cameras.hpp"
#include "platform/output_file.hpp"
#include "platform/path_text.hpp"
#include "tool_command.hpp"

namespace kiv::tool {
namespace {

// Captures one grey line image per camera and saves each as a PNG whose rows are repeated to the
// chosen line height. The registered command checks both target paths, captures, saves whichever
// images arrived and then reports on them; it succeeds only if the capture and the saves all did.
// A SavedImage carries each result from save_image to report. The parser fills the shared
// RawImageOptions before the run callback reads it.
struct RawImageOptions {
    std::string left = "cam_l.png";
    std::string right = "cam_r.png";
    unsigned line_height = 3;
};

// Each image line repeated `line_height` times, as the console stretches it.
std::vector<std::uint8_t> stretch(const ops::CameraImage& grey, unsigned line_height) {
    std::vector<std::uint8_t> out;
    // With the 8 lines of 640 pixels named in the help text and the default height of 3, this is
    // 15360 bytes, so the inserts below never reallocate.
    out.reserve(grey.size() * line_height);
    for (std::size_t y = 0; y < kCamImageHeight; ++y)
        for (unsigned r = 0; r < line_height; ++r)
            out.insert(out.end(), grey.begin() + static_cast<std::ptrdiff_t>(y * kCamImageWidth),
                       grey.begin() + static_cast<std::ptrdiff_t>((y + 1) * kCamImageWidth));
    return out;
}

struct SavedImage {
    const char* camera;
    std::string file;
    std::uint32_t height = 0;
    std::string error;  // empty when written
};

// Writes the image, if one was captured.
std::optional<SavedImage> save_image(const std::optional<ops::CameraImage>& grey, const char* camera,
                                     const std::string& file, unsigned line_height) {
    if (!grey) return std::nullopt;  // not captured: nothing to save
    // The height counts file rows, not camera lines: 8 lines at height 3 give 24.
    SavedImage saved{camera, file, static_cast<std::uint32_t>(kCamImageHeight * line_height), {}};
    // The height passed here and the stretched data both come from line_height and must agree, or
    // the encoder would get a wrong number of rows.
    const auto png = codec::encode_grey_png(kCamImageWidth, saved.height, stretch(*grey, line_height));
    // An empty result counts as an encoding failure, and no file is written then. Otherwise the
    // write puts its reason into saved.error, which is what report goes by.
    if (png.empty())
        saved.error = "cannot encode the image";
    else
        platform::write_output_file(platform::utf8_path(file), png, &saved.error);
    return saved;
}

// Failures first, so that no success line stands before one.
bool report(ToolContext& ctx, const std::vector<SavedImage>& images) {
    bool all = true;
    for (const auto& i : images) {
        if (i.error.empty()) continue;
        const std::string reason = std::string("The ") + i.camera + " camera image was not saved: " + i.error;
        ctx.out.say(reason);
        // The first error recorded stays the command's: if neither image can be saved, the left
        // one's reason is kept and the right one's is only said.
        if (ctx.error_code.empty()) ctx.fail(ops::ErrorCode::io_error, reason);
        all = false;
    }
    // Pending stderr text goes out before the first success line, which keeps the order when both
    // streams end in the same terminal or file.
    std::fflush(stderr);
    for (const auto& i : images) {
        if (!i.error.empty()) continue;
        // Only files that were written are listed; command_document copies this list into the
        // document's "files" field.
        ctx.files.push_back(i.file);
        // With --json this line goes to stderr, beside the document.
        std::printf("Wrote the %s camera image (%zu x %u) to %s\n", i.camera, kCamImageWidth,
                    static_cast<unsigned>(i.height), i.file.c_str());
    }
    std::fflush(stdout);
    return all;
}

// Refuses files that could not be written before the module is touched.
bool check_targets(ToolContext& ctx, const RawImageOptions& opt) {
    if (platform::same_file(platform::utf8_path(opt.left), platform::utf8_path(opt.right))) {
        return ctx.refuse(ops::ErrorCode::file_does_not_fit,
                          "The left and the right camera image would go into one file: " + opt.left);
    }
    for (const auto& file : {opt.left, opt.right}) {
        std::string error;
        if (!platform::check_output_target(platform::utf8_path(file), &error)) {
            return ctx.refuse(ops::ErrorCode::io_error, "No image captured: " + error);
        }
    }
    return true;
}

const bool raw_image_registered = register_command("raw-image", [](CLI::App& app) -> RunCommand {
    auto* sub =
        app.add_subcommand("raw-image", "Capture one raw line image from each camera and save them as PNG");
    sub->footer(
        "Finds the first known module and captures the left camera, then the right\n"
        "one (the console's \"Get raw Img\"). Each image is 8 lines of 640 pixels in\n"
        "grey levels; like the console, every line is drawn LINE_HEIGHT rows high.\n"
        "Prints \"Get raw image done.\", or \"Fail to get L-cam raw image.\" /\n"
        "\"Fail to get R-cam raw image.\" for the camera that failed (a left image\n"
        "captured before a right failure is still saved); \"Fail to get cam raw\n"
        "image.\" when no module is found. Existing files are replaced (a link is\n"
        "followed, the file keeps its permissions); a file that cannot be written\n"
        "(a directory, a device, a missing folder) stops the command before the\n"
        "module is asked for anything, and any failure to save is the command's\n"
        "failure (exit status 1).");
    auto opt = std::make_shared<RawImageOptions>();
    sub->add_option("--left", opt->left, "PNG file for the left camera (default cam_l.png)")
        ->type_name("FILE");
    sub->add_option("--right", opt->right, "PNG file for the right camera (default cam_r.png)")
        ->type_name("FILE");
    sub->add_option("--line-height", opt->line_height, "Rows per image line in the file, 1 to 16 (default 3)")
        ->check(CLI::Range(1u, 16u));
    declare_command_files(sub, [opt] {
        return std::vector<CommandFile>{
            {"the left camera image (--left " + opt->left + ")", opt->left, true},
            {"the right camera image (--right " + opt->right + ")", opt->right, true}};
    });
    return [opt](ToolContext& ctx) {
        const char* hint = "Check that the folder of the image files exists and is writable.";
        if (!check_targets(ctx, *opt)) {
            ctx.hint = hint;
            return false;
        }
        const auto capture = ops::capture_raw_images(ctx.session);
        const bool ok = report_outcome(ctx, capture.outcome);
        std::vector<SavedImage> images;
        if (auto left = save_image(capture.value.left, "left", opt->left, opt->line_height))
            images.push_back(std::move(*left));
        if (auto right = save_image(capture.value.right, "right", opt->right, opt->line_height))
            images.push_back(std::move(*right));
        const bool saved = report(ctx, images);
        if (!saved) ctx.hint = hint;
        return ok && saved;
    };
});

}  // namespace
}  // namespace kiv::tool
