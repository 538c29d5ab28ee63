// Makes the program's placeholder algorithm parameter definition file:
// UTF-16LE with a byte-order mark and CR LF line ends, the placeholder line by
// which the loader knows it (kAlgoParamDefPlaceholderLine), the comment lines
// below, then one line "param_NNNN=name" for each field of the fixed-block
// field list, in its order (parameters 0 to 184). A file at OUT that is not
// such a placeholder (a product's own table copied there) is left as it is.
// Usage: kiv_algo_param_def OUT
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "codec/text.hpp"
#include "config/algo_param.hpp"
#include "config/algo_param_pack.hpp"
#include "platform/output_file.hpp"
#include "platform/path_text.hpp"
#include "platform/utf8_args.hpp"

namespace {

constexpr const char* kComment =
    "; algo_param_def.ini: the names of the touch algorithm's parameters, by number.\n"
    ";\n"
    "; This is the service utility's own default, not the product's table: it\n"
    "; names parameters 0 to 184 after the fields of the fixed algorithm blocks\n"
    "; (versions 1.2 to 1.4) in their order, which is a guess. With it the\n"
    "; programs label what Get shows with these names and warn that they are\n"
    "; placeholders, and refuse to Set a version 0x102 module (which would get\n"
    "; values chosen by these names); on the simulated module they use it as it\n"
    "; is. A product's own definition file replaces it: save that file as\n"
    "; algo_param_def.ini (UTF-16LE or UTF-8 text) in the directory of the\n"
    "; programs, over this one.\n"
    ";\n"
    "; A line param_NNNN=name gives parameter NNNN (0 to 766) its name, which is\n"
    "; also its key in the \"algorithm paramter\" section of model_config.ini. The\n"
    "; name ends at the first white space and counts at most 128 characters; a\n"
    "; later line for the same number replaces the earlier name. Every line that\n"
    "; does not have this form, like these, is ignored.\n"
    ";\n";

// The words by which the generator knows a file of its own: the placeholder
// line, or in files written before it had one, this comment.
constexpr const char* kOldOwnMarker = "the service utility's own default, not the product's table";

void append_line(std::string& out, const std::string& line) {
    out += line;
    out += "\r\n";
}

// True when `path` holds a file this generator did not write.
bool holds_another_table(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string text = kiv::codec::decode_text_file(bytes);
    return text.find(kiv::kAlgoParamDefPlaceholderLine) == std::string::npos &&
           text.find(kOldOwnMarker) == std::string::npos;
}

}  // namespace

int main(int system_argc, char** system_argv) {
    kiv::platform::Utf8Args args(system_argc, system_argv);
    const int argc = args.argc();
    char** const argv = args.argv();
    if (argc != 2) {
        std::fprintf(stderr, "usage: kiv_algo_param_def OUT\n");
        return 2;
    }
    const std::filesystem::path out = kiv::platform::utf8_path(argv[1]);
    if (holds_another_table(out)) {
        std::printf("kiv_algo_param_def: %s is not the default; left as it is\n", argv[1]);
        return 0;
    }
    std::string text;
    append_line(text, std::string(kiv::kAlgoParamDefPlaceholderLine));
    const std::string comment = kComment;
    for (std::size_t begin = 0, end; (end = comment.find('\n', begin)) != std::string::npos; begin = end + 1)
        append_line(text, comment.substr(begin, end - begin));
    const auto fields = kiv::algo_fixed_fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        char head[32];
        std::snprintf(head, sizeof head, "param_%04zu=", i);
        append_line(text, head + std::string(fields[i].name));
    }
    std::string error;
    if (!kiv::platform::write_output_file(out, kiv::codec::encode_utf16le_file(text), &error)) {
        std::fprintf(stderr, "kiv_algo_param_def: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
