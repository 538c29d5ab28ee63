#pragma once
// How far a firmware update has got, read from the messages it logs: the step
// lines of the procedures, the dots of every wait and the flash layout's
// region labels. Front ends feed it every log message and show the result;
// the procedures themselves know nothing of it.
#include <string>
#include <string_view>

namespace kiv {

class UpdateProgress {
public:
    // Takes one logged message; true when the share done or the step changed.
    bool feed(std::string_view message);
    // The update has returned: all done, or stopped where it was.
    void finish(bool ok);

    // 0 to 1, never decreasing.
    double fraction() const { return fraction_; }
    // What the module is going through now, e.g. "Writing the normal code".
    const std::string& step() const { return step_; }

private:
    // Where a normal-code update's share `local` (0 to 1) lands in the whole update.
    double place(double local) const;
    bool advance(double to, std::string_view step);
    bool take_line(std::string_view line);

    enum class Stage { normal, install_builder, layout, final_code };
    Stage stage_ = Stage::normal;
    double fraction_ = 0;
    double step_start_ = 0;  // where the current step began; its dots add to it
    std::string step_;
};

}  // namespace kiv
