// Makes the program's default algorithm parameter definition file: UTF-16LE
// with a byte-order mark and CR LF line ends, the comment lines below, then
// one line "param_NNNN=name" for each field of the fixed-block field list, in
// its order (parameters 0 to 184). Usage: kiv_algo_param_def OUT
#include <cstdio>
#include <fstream>
#include <string>

#include "codec/text.hpp"
#include "config/algo_param_pack.hpp"

namespace {

constexpr const char* kComment =
    "; algo_param_def.ini: the names of the touch algorithm's parameters, by number.\n"
    ";\n"
    "; This is the service utility's own default, not the product's table: it\n"
    "; names parameters 0 to 184 after the fields of the fixed algorithm blocks\n"
    "; (versions 1.2 to 1.4) in their order. A product's own definition file\n"
    "; replaces it: save that file as algo_param_def.ini (UTF-16LE text) in the\n"
    "; directory of the programs, over this one.\n"
    ";\n"
    "; A line param_NNNN=name gives parameter NNNN (0 to 766) its name, which is\n"
    "; also its key in the \"algorithm paramter\" section of model_config.ini. The\n"
    "; name ends at the first white space and counts at most 128 characters; a\n"
    "; later line for the same number replaces the earlier name. Every line that\n"
    "; does not have this form, like these, is ignored.\n"
    ";\n";

void append_line(std::u16string& out, const std::string& utf8) {
    out += kiv::codec::utf8_to_utf16(utf8);
    out += u"\r\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kiv_algo_param_def OUT\n");
        return 2;
    }
    std::u16string text(1, char16_t{0xFEFF});
    std::string comment = kComment;
    for (std::size_t begin = 0, end; (end = comment.find('\n', begin)) != std::string::npos; begin = end + 1)
        append_line(text, comment.substr(begin, end - begin));
    const auto fields = kiv::algo_fixed_fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        char head[32];
        std::snprintf(head, sizeof head, "param_%04zu=", i);
        append_line(text, head + std::string(fields[i].name));
    }

    std::string bytes;
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "kiv_algo_param_def: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
