#pragma once
// The main window's behaviour, without the window: start-up, the one-shot
// timer, the memo's Clear button and the camera images, and a handler per
// command button, listed in form1_buttons.cpp. The device panel's handlers
// (console/panel_handlers.cpp) run their operation on the console's session
// and show its outcome; the other panels' are defined with their commands.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/command_runner.hpp"
#include "console/gui_dispatcher.hpp"
#include "console/marshalled_ui.hpp"
#include "console/module_menu.hpp"
#include "console/paced_memo.hpp"
#include "console/ui_port.hpp"
#include "ops/firmware_update.hpp"
#include "ops/session.hpp"

namespace kiv::console {

inline constexpr unsigned kTimer1IntervalMs = 3000;

class Form1 {
public:
    struct Options {
        bool start_timer = true;  // off: no automatic reset (the service bench)
        // The window's thread: with it every command runs on a worker and
        // reaches the windows through it; without, on the caller's thread.
        GuiDispatcher* gui = nullptr;
        // Keep the status line of the module in use up to date, and let the
        // operator choose the module (the service bench).
        bool module_status = false;
    };

    // The console's commands run in `session`: the module it works on, its log
    // (into which the main memo is attached) and its progress and stop request.
    Form1(UiPort& ui, ops::Session& session, Options options);
    // In the process-wide session.
    Form1(UiPort& ui, Options options) : Form1(ui, ops::Session::process_wide(), options) {}
    explicit Form1(UiPort& ui) : Form1(ui, Options{}) {}
    ~Form1();  // waits for a running command, then detaches the memo from the log
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    // Attaches the main memo (paced) to the log, blanks both camera images and starts Timer1.
    void FormCreate();
    // Stops Timer1 (so it fires once) and presses btn_rst.
    void Timer1Timer();
    // Reset of the start-up Reset's module; closes the main window when it succeeded.
    void btn_rstClick();
    // How the last Reset (btn_rst) ended: the unattended console's exit status
    // says it. Read from any thread.
    enum class ResetResult { not_run, succeeded, failed };
    ResetResult reset_result() const { return reset_result_.load(); }
    // Both camera images black.
    void ClearCamImages();
    // Empties the main memo.
    void Button3Click();

    // Presses a button as the operator would: its handler runs through the
    // command runner (the memo's Clear runs at once). False when the button has
    // no handler yet or another command is running.
    bool click(std::string_view button);
    // Buttons with a handler; the front ends disable the others.
    static bool has_handler(std::string_view button);
    // Buttons that start a command, disabled while one runs.
    static bool is_command_button(std::string_view button);
    static std::vector<std::string_view> handled_buttons();
    // Whether the button's command writes to the module (an update, a mode
    // switch, a reset, Set Cali, Set Model Config): closing the window while
    // it runs asks first.
    static bool is_writing_command(std::string_view button);

    // The operator closes the main window; true when it may close now. While
    // a command runs it stays open: a command that writes to the module first
    // asks whether to stop it, and nothing happens when the operator declines.
    // Once stopping is agreed (at once for a command that only reads) the
    // session's stop request is raised, once, so the command ends at its next
    // safe point, and close_main_window follows when it has returned.
    bool FormCloseQuery();
    // The button whose command runs; empty when none.
    const std::string& running_command() const { return running_; }

    // The known modules on the bus, in the order the first-known-module search
    // tries them: the first is the one commands work on unless one is chosen.
    std::vector<ModuleEntry> modules() const { return present_modules(); }
    // The module commands work on now: the chosen one, else the one the
    // search finds; none when it is not on the bus.
    std::optional<ModuleEntry> module_in_use() const;
    // Commands work on the module at `path` from now on (empty: the one the
    // search finds) and the status line says so; false while a command runs.
    bool choose_module(const std::string& path);
    // Writes the module in use into the status line.
    void show_module_status();

    // The port the handlers use: the windows' own, or with a dispatcher the
    // one that reaches them from the worker.
    UiPort& ui() { return ui_; }
    ops::Session& session() { return session_; }
    CommandRunner& runner() { return runner_; }

    // Handlers of the other commands, each defined with its command.
    void btn_ver_infoClick();
    void btn_get_headerClick();
    void Button9Click();
    void Button10Click();
    void Button11Click();
    void Button1Click();
    void Button2Click();
    void Button14Click();
    void btn_get_raw_imgClick();
    void DrawCamImage(std::string_view image_control, GreyImage grey);
    void btn_get_model_cfgClick();
    void btn_set_model_cfgClick();
    void btn_get_cali_infoClick();
    void btn_set_cali_infoClick();
    // "FW Update Normal" (Button8) and "FW Update Builder" (Button15), by the update each runs.
    void Button8Click(ops::UpdateKind kind);
    void bin2txtClick();

private:
    void command_finished();

    UiPort& window_ui_;  // on the window's thread
    std::unique_ptr<MarshalledUi> marshalled_;
    UiPort& ui_;  // the handlers'
    ops::Session& session_;
    Options options_;
    CommandRunner runner_;
    PacedMemo log_memo_;  // the main memo, as the log writes into it
    std::string running_;
    bool close_pending_ = false;
    std::atomic<ResetResult> reset_result_{ResetResult::not_run};  // set on the worker
};

}  // namespace kiv::console
