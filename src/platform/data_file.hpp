#pragma once
// Where the product data files are found (the algorithm parameter definition
// file, the flash builder, the default model configuration tables). They are
// looked for, in this order:
//   1. beside the program (the build tree, the Windows package);
//   2. in ../share/kivtools relative to the program's directory (an installed
//      Linux system: /usr/bin/kivtool reads /usr/share/kivtools);
//   3. in the folder named by the environment variable KIVTOOLS_DATA_DIR.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::platform {

inline constexpr const char* kDataDirVariable = "KIVTOOLS_DATA_DIR";

// The folders looked in, in order. The variable's folder is left out while
// it is unset or empty.
std::vector<std::filesystem::path> data_file_dirs();

// The first of those folders that holds something named `name`: what is
// there is then the loader's to judge, so that a file that cannot be read is
// reported rather than passed over. When none does, the path beside the
// program, where the file is expected first (empty only when the program's
// directory is unknown and the variable unset).
std::filesystem::path find_data_file(std::string_view name);

// Every place looked at for `name`, for messages: "/usr/bin/x.bin,
// /usr/share/kivtools/x.bin or /srv/kiv/x.bin (KIVTOOLS_DATA_DIR)", and when
// the variable is unset the places and "(KIVTOOLS_DATA_DIR, which would name
// one more folder, is not set)".
std::string data_file_places(std::string_view name);

// A sentence for a file found in none of the places ("No x.bin in any of the
// places looked at: ..."); empty when one of them holds it.
std::string data_file_missing(std::string_view name);

}  // namespace kiv::platform
