#pragma once
// The program's texts are UTF-8; Qt's are QStrings.
#include <QString>
#include <string_view>

namespace kiv::gui {

inline QString qstr(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace kiv::gui
