#pragma once
// Puts a C locale with a decimal comma in force for one test, as the Qt front
// end does with the user's regional settings, and the "C" locale back after it.
#include <clocale>
#include <string>

namespace kiv::test {

class DecimalCommaLocale {
public:
    DecimalCommaLocale() {
        for (const char* name :
             {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "nl_NL.UTF-8"}) {
            if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',') {
                active_ = true;
                return;
            }
        }
        std::setlocale(LC_ALL, "C");
    }
    ~DecimalCommaLocale() { std::setlocale(LC_ALL, "C"); }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    bool active() const { return active_; }
    std::string why_not() const {
        return "no locale with a decimal comma is installed (scripts/install-deps.sh makes de_DE.UTF-8)";
    }

private:
    bool active_ = false;
};

}  // namespace kiv::test
