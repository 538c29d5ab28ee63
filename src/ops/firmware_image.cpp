/*
 * Loads and verifies firmware image files of three kinds, and describes what one holds without
 * needing a module. Loading goes from an open source through load_image_from, which picks the
 * loader for the kind and fills a LoadedImage with the image and its version strings. The loaders
 * answer only yes or no; the reason for a refusal is read afterwards from the CheckFailureNote
 * that load_image_from sets up beforehand. Inspection runs the same load for one or several kinds
 * in turn, rewinding the source before each try, and turns the first success into an ImageInfo.
 */
#include "ops/firmware_image.hpp"

#include <cstdio>

#include "codec/bytes.hpp"
#include "fwupdate/check_failure.hpp"
#include "fwupdate/flash_builder_file.hpp"
#include "fwupdate/fw_update.hpp"
#include "hid/module_catalogue.hpp"
#include "kivlib/version_str.hpp"
#include "platform/input_file.hpp"
#include "platform/path_text.hpp"

namespace kiv::ops {

namespace {

// Serves the full and the legacy image alike, whose records need only share text(). The result is
// filled by position, so the order boot, normal, update has to follow the members of Versions.
template <typename Record>
Versions versions_of(const Record& record) {
    return {record.text(ver_which::boot), record.text(ver_which::normal), record.text(ver_which::update)};
}

// The outcome of a load that failed, from the check that refused it.
Outcome load_failure(const CheckFailureNote& note, const std::filesystem::path& path,
                     std::optional<kiv_dev_id> module) {
    Outcome outcome;
    switch (note.kind()) {
        case CheckKind::other_module: {
            const kiv_dev_id image = note.image_ids();
            const kiv_dev_id here = module.value_or(kiv_dev_id{});
            // The buffer holds only the fixed wording and the four identifiers; the path, whose
            // length has no bound here, is joined on as a string so that it cannot be cut off.
            char text[160];
            std::snprintf(text, sizeof text, " is for the module %04x:%04x, but this module is %04x:%04x.",
                          image.vid, image.pid, here.vid, here.pid);
            outcome.error = ErrorCode::image_for_other_module;
            outcome.message = "The image " + platform::path_text(path) + text;
            return outcome;
        }
        case CheckKind::unreadable:
            outcome.error = ErrorCode::file_unreadable;
            break;
        // A loader can refuse an image without leaving a note; that counts as an invalid image
        // too, and an empty message is replaced by a general sentence below.
        case CheckKind::none:
        case CheckKind::invalid:
        case CheckKind::does_not_fit:
            outcome.error = ErrorCode::image_invalid;
            break;
    }
    outcome.message = note.message().empty() ? "The image failed its checks." : note.message();
    return outcome;
}

bool load_full(ImageSource& source, std::optional<kiv_dev_id> module, LoadedImage& loaded) {
    // Its areas make the image large: it lives on the heap for as long as someone holds it.
    auto image = std::make_shared<fw_image>();
    const bool ok = module ? load_fw_image(module->vid, module->pid, source, image.get())
                           : load_fw_image_without_module(source, image.get());
    if (!ok) return false;
    // The versions are taken while `image` still owns the record, as the move on the next line
    // leaves it null. `loaded` stays untouched until the checks have passed.
    loaded.versions = versions_of(image->ver_str);
    loaded.full = std::move(image);
    return true;
}

bool load_flash_builder(ImageSource& source, LoadedImage& loaded) {
    auto image = std::make_shared<fw_image>();
    if (!load_flash_builder_file(source, image.get())) return false;
    loaded.versions = versions_of(image->ver_str);
    loaded.full = std::move(image);
    return true;
}

bool load_legacy(ImageSource& source, LoadedImage& loaded) {
    auto image = std::make_shared<fw_image_legacy>();
    if (!load_fw_image_legacy(source, image.get())) return false;
    loaded.versions = versions_of(image->ver_str);
    loaded.legacy = std::move(image);
    return true;
}

ImageInfo info_of(const LoadedImage& loaded) {
    ImageInfo info;
    info.kind = loaded.kind;
    info.versions = loaded.versions;
    if (loaded.kind == ImageKind::legacy) {
        info.code_length = loaded.legacy->normal_code.size();
        return info;
    }
    const fw_image& image = *loaded.full;
    info.code_length = image.normal_code.size();
    if (loaded.kind == ImageKind::flash_builder) return info;
    const auto region = [&](const char* name, FwRegion r) {
        const FwRegionDesc d = image.hdr.region(r);
        info.regions.push_back({name, d.offset, d.length, d.crc});
    };
    const kiv_fw_extra_hdr& x = image.extra_hdr;
    region("normal code", FwRegion::normal_code);
    region("update code", FwRegion::update_code);
    // These two regions are described by the extra header rather than the main one, so they bypass
    // the helper; they are added here to keep the list in load order.
    info.regions.push_back({"boot loader", x.boot_loader_offset, x.boot_loader_length, x.boot_loader_crc});
    info.regions.push_back({"header copy", x.fw_hdr_offset, x.fw_hdr_length, std::nullopt});
    region("version string", FwRegion::version_string);
    region("model config", FwRegion::model_config);
    region("calibration", FwRegion::calibration);
    info.update_mode_bit = image.hdr.mode_bit() != 0;
    // Read from bytes 2 and 3 of the area, low byte first: 34 12 gives 0x1234.
    info.model_config_record_version = codec::get_u16le(image.model_cfg_area, 2);
    image_model_cfg_ids(image.model_cfg_area, &info.model_config_ids);  // the load checked the record version
    return info;
}

// Legacy images and flash builder files share one layout; the size of the
// version-string record the header names tells them apart (the legacy
// module's 8-bit record; the flash builder carries the wide one).
bool legacy_sized(ImageSource& source) {
    kiv_fw_hdr hdr;
    // A file too short for a header answers false, which only changes the order in which the kinds
    // are tried. The read moves the source, so the caller has to rewind before loading.
    if (!source.seek(0) || source.read(hdr.bytes.data(), hdr.bytes.size()) != hdr.bytes.size()) return false;
    return hdr.region(FwRegion::version_string).length == kVerStr8BitSize;
}

}  // namespace

std::string_view image_kind_name(ImageKind kind) {
    switch (kind) {
        case ImageKind::full:
            return "full";
        case ImageKind::legacy:
            return "legacy";
        case ImageKind::flash_builder:
            return "flash-builder";
    }
    return "full";
}

ImageKind image_kind_for(kiv_dev_id module) {
    return takes_legacy_image(module) ? ImageKind::legacy : ImageKind::full;
}

Result<LoadedImage> load_image_from(ImageSource& source, const std::filesystem::path& path, ImageKind kind,
                                    std::optional<kiv_dev_id> module) {
    Result<LoadedImage> r;
    r.value.kind = kind;
    // Has to exist before a loader runs, since load_failure reads from it what the checks reported
    // meanwhile.
    CheckFailureNote note;
    bool ok = false;
    switch (kind) {
        case ImageKind::full:
            ok = load_full(source, module, r.value);
            break;
        case ImageKind::legacy:
            ok = load_legacy(source, r.value);
            break;
        case ImageKind::flash_builder:
            ok = load_flash_builder(source, r.value);
            break;
    }
    if (!ok) {
        r.outcome = load_failure(note, path, module);
        r.value = LoadedImage{kind, nullptr, nullptr, {}};
    }
    return r;
}

Result<LoadedImage> load_image(Session& session, const std::filesystem::path& path, ImageKind kind,
                               std::optional<kiv_dev_id> module) {
    const Session::Scope scope(session);
    Result<LoadedImage> r;
    r.value.kind = kind;
    std::string why;
    platform::InputFilePtr file = open_image_file(path, &why);
    if (!file) {
        r.outcome.error = ErrorCode::file_unreadable;
        r.outcome.message = why;
        return r;
    }
    FileImageSource source(file.get());
    return load_image_from(source, path, kind, module);
}

Result<ImageInfo> inspect_image(Session& session, const std::filesystem::path& path,
                                std::optional<ImageKind> kind) {
    const Session::Scope scope(session);
    Result<ImageInfo> r;
    std::string why;
    // Nothing is logged for a file that cannot be opened: the reason is the whole story.
    platform::InputFilePtr file = platform::open_input_file(path, &why);
    if (!file) {
        r.outcome.error = ErrorCode::file_unreadable;
        r.outcome.message = why;
        return r;
    }
    FileImageSource source(file.get());
    std::vector<ImageKind> kinds;
    if (kind) {
        kinds = {*kind};
    } else if (legacy_sized(source)) {
        kinds = {ImageKind::full, ImageKind::legacy, ImageKind::flash_builder};
    } else {
        kinds = {ImageKind::full, ImageKind::flash_builder, ImageKind::legacy};
    }
    std::optional<Outcome> first_failure;
    // Each kind tried and why it was refused, for a file of none of them.
    std::string refusals;
    for (const ImageKind k : kinds) {
        // The look at the header or the previous try left the source somewhere inside the file. A
        // failed rewind ends the tries: refusals so far are still reported, and with none the file
        // counts as unreadable.
        if (!source.seek(0)) break;
        const auto loaded = load_image_from(source, path, k, std::nullopt);
        if (loaded.ok()) {
            r.value = info_of(loaded.value);
            return r;
        }
        if (!first_failure) first_failure = loaded.outcome;
        // Closing full stops are cut so that the reasons can be joined: two refused kinds give "as
        // full: reason; as legacy: reason".
        std::string why = loaded.outcome.message;
        while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.pop_back();
        refusals +=
            std::string(refusals.empty() ? "" : "; ") + "as " + std::string(image_kind_name(k)) + ": " + why;
    }
    if (first_failure) {
        r.outcome = *first_failure;
        // The error code stays that of the first kind tried; only the message is widened, and with
        // a single requested kind its own message stands.
        if (kinds.size() > 1) r.outcome.message = "No known kind of image file; tried " + refusals + ".";
    } else {
        r.outcome.error = ErrorCode::file_unreadable;
        r.outcome.message = "the file " + platform::path_text(path) + " cannot be read from its start";
    }
    return r;
}

}  // namespace kiv::ops
