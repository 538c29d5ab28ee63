// The console's main window on the simulated module: it handles its events
// and moves its progress bar while a command runs on the worker, asks before
// a close stops a write, fits a 1024 x 768 screen, and names and lets the
// operator choose the module it works on.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/form_layout.hpp"
#include "console_windows.hpp"
#include "hid/module_catalogue.hpp"
#include "log/log.hpp"
#include "memo_widget.hpp"
#include "ops/session.hpp"
#include "platform/clock.hpp"
#include "platform/hid_backend.hpp"
#include "platform/stop_request.hpp"
#include "sim/simulator.hpp"

namespace kiv::gui {
namespace {

constexpr const char* kStaysOnReset = R"({"devices": [{"faults": {"stay_on_bus_on_reset": true}}]})";

// Holds the worker at the command's first logged message until released.
class WorkerGate {
public:
    // Waits (on the worker) until `ready()` holds; false when it never did.
    bool hold_until(const std::function<bool()>& ready) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Only a fault waits this long: the window's thread never got to run.
        return changed_.wait_for(lock, std::chrono::seconds(20), ready);
    }
    void notify() {
        const std::lock_guard<std::mutex> lock(mutex_);
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

class ConsoleWindowTest : public ::testing::Test {
protected:
    void SetUp() override { clean(); }
    void TearDown() override {
        console.reset();
        use_backend.reset();
        clean();
    }
    static void clean() {
        log_reset();
        ops::Session::process_wide().stop().clear();
        ops::Session::process_wide().choose_device("");
    }

    // A second start replaces the windows and the bus.
    void start(const std::string& scenario) {
        console.reset();
        use_backend.reset();
        std::string error;
        sim = sim::Simulator::from_json(scenario, &error);
        ASSERT_TRUE(sim) << error;
        use_backend = std::make_unique<platform::ScopedHidBackend>(sim->backend());
        console = std::make_unique<ConsoleWindows>(/*service=*/true);
        console->start();
    }
    Form1Window& window() { return console->window(); }
    QPushButton& button(const char* name) { return *window().findChild<QPushButton*>(name); }
    // The worker waits at its first message until `ready()` holds (see WorkerGate).
    void hold_worker_until(std::function<bool()> ready) {
        process_log().set_sink([this, ready, first = true](std::string_view) mutable {
            if (!first) return;
            first = false;
            held_on_other_thread = std::this_thread::get_id() != window_thread;
            released = gate.hold_until(ready);
        });
    }
    // Answers the next message box with `answer` once it shows; its text goes to `text`.
    void answer_next_box(QMessageBox::StandardButton answer, QString* text) {
        auto* poll = new QTimer(&window());
        poll->setInterval(0);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, answer, text] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            *text = box->text();
            poll->stop();
            poll->deleteLater();
            box->button(answer)->click();
        });
        poll->start();
    }

    platform::VirtualClock clock;
    platform::ScopedClock use_clock{clock};
    std::unique_ptr<sim::Simulator> sim;
    std::unique_ptr<platform::ScopedHidBackend> use_backend;
    std::unique_ptr<ConsoleWindows> console;
    const std::thread::id window_thread = std::this_thread::get_id();
    WorkerGate gate;
    bool held_on_other_thread = false;
    bool released = false;
};

// The switch waits 50 rounds for a module that does not restart. The worker
// holds at its first message until the window's timer has fired three times:
// a window that handled its events only inside the command's messages would
// never let it fire.
TEST_F(ConsoleWindowTest, TheWindowHandlesItsEventsAndMovesItsBarWhileAModeSwitchRuns) {
    start(kStaysOnReset);
    QProgressBar& bar = window().progress_bar();
    std::atomic<int> ticks{0};
    std::vector<int> bar_values;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (bar.isVisible()) bar_values.push_back(bar.value());
        gate.notify();
    });
    timer.start();
    hold_worker_until([&] { return ticks >= 3; });

    button("Button10").click();
    EXPECT_TRUE(console->form1().runner().busy());
    EXPECT_FALSE(button("Button10").isEnabled());
    EXPECT_FALSE(button("btn_ver_info").isEnabled());
    console->form1().runner().wait();
    timer.stop();

    EXPECT_TRUE(held_on_other_thread);
    EXPECT_TRUE(released) << "the window's timer did not fire while the command ran";
    ASSERT_FALSE(bar_values.empty());
    EXPECT_TRUE(std::is_sorted(bar_values.begin(), bar_values.end()));
    EXPECT_GT(bar_values.back(), 10) << "the bar moved with the switch's rounds";
    EXPECT_FALSE(bar.isVisible()) << "hidden once the command has returned";
    EXPECT_TRUE(button("Button10").isEnabled());
    EXPECT_EQ(clock.now_ms() % 100, 0u);
}

TEST_F(ConsoleWindowTest, ACommandThatOnlyReadsShowsABusyBar) {
    start(R"({"devices": []})");  // the search logs that it found none
    std::atomic<int> busy_seen{0};
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QProgressBar& bar = window().progress_bar();
        if (bar.isVisible() && bar.maximum() == 0 && bar.format() == "Version InFo") ++busy_seen;
        gate.notify();
    });
    timer.start();
    hold_worker_until([&] { return busy_seen > 0; });
    button("btn_ver_info").click();
    console->form1().runner().wait();
    EXPECT_TRUE(released);
    EXPECT_FALSE(window().progress_bar().isVisible());
}

// Closing the window while "Set Update" runs: the operator is asked; declined,
// nothing happens; confirmed, the switch is asked to stop at its next safe
// point and the window closes once it has returned.
TEST_F(ConsoleWindowTest, ClosingDuringAWriteAsksAndClosesOnlyWhenConfirmedAndTheCommandHasReturned) {
    for (const auto answer : {QMessageBox::Cancel, QMessageBox::Ok}) {
        SCOPED_TRACE(answer == QMessageBox::Ok ? "confirmed" : "declined");
        start(kStaysOnReset);
        std::atomic<bool> go_on{false};
        hold_worker_until([&] { return go_on.load(); });
        button("Button10").click();

        QString question;
        answer_next_box(answer, &question);
        window().close();
        EXPECT_TRUE(question.startsWith("Set Update is running: the module is switching to update mode."))
            << question.toStdString();
        EXPECT_TRUE(window().isVisible()) << "never closed while the command runs";
        EXPECT_EQ(ops::Session::process_wide().stop().level(),
                  answer == QMessageBox::Ok ? platform::StopLevel::at_safe_point : platform::StopLevel::none);

        go_on = true;
        gate.notify();
        console->form1().runner().wait();
        EXPECT_TRUE(released);
        EXPECT_EQ(window().isVisible(), answer == QMessageBox::Cancel);
        console.reset();
        clean();
    }
}

TEST_F(ConsoleWindowTest, EveryButtonIsInsideTheWindowOnA1024x768Screen) {
    start(R"({"devices": []})");
    Form1Window& w = window();
    const QSize least = w.minimumSizeHint();
    EXPECT_LE(least.width(), 1000);
    // A 768-line screen less a title bar and a panel.
    EXPECT_LE(least.height(), 700);
    EXPECT_LE(console::kForm1Size.width, 1024);
    EXPECT_LE(console::kForm1Size.height, 700);

    for (const QSize size : {least, QSize(console::kForm1Size.width, console::kForm1Size.height)}) {
        w.resize(size);
        QApplication::processEvents();
        const QRect inside = w.rect();
        int buttons = 0;
        for (const console::Control& c : console::form1_controls()) {
            if (c.kind != console::ControlKind::button) continue;
            auto* b =
                w.findChild<QPushButton*>(QString::fromUtf8(c.name.data(), static_cast<int>(c.name.size())));
            ASSERT_NE(b, nullptr) << c.name;
            EXPECT_TRUE(b->isVisible()) << c.name;
            const QRect at(b->mapTo(&w, QPoint(0, 0)), b->size());
            EXPECT_TRUE(inside.contains(at))
                << c.name << " at " << at.x() << "," << at.y() << " " << at.width() << "x" << at.height()
                << " in " << size.width() << "x" << size.height();
            EXPECT_EQ(b->text().toStdString(), c.caption);
            ++buttons;
        }
        EXPECT_EQ(buttons, 18);
    }
}

std::string entry(const char* rest) {
    char vendor[8];
    std::snprintf(vendor, sizeof vendor, "%04x:", kModuleVendorId);
    return vendor + std::string(rest);
}

// 0x3008 listed first, 0x3002 first in the module table: the search finds 0x3002.
TEST_F(ConsoleWindowTest, TheStatusLineAndTheModuleMenuNameTheModuleInUse) {
    start(R"({"devices": [{"product": "0x3008"}, {"product": "0x3002"}]})");
    QLabel& status = window().module_status();
    EXPECT_EQ(status.text().toStdString(), "Module: " + entry("3002 LMB  sim:1"));

    QMenu& menu = window().module_menu();
    emit menu.aboutToShow();
    QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text().toStdString(), entry("3002 LMB  sim:1"));
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_EQ(actions[1]->text().toStdString(), entry("3008 LME  sim:0"));
    EXPECT_FALSE(actions[1]->isChecked());

    actions[1]->trigger();
    EXPECT_EQ(ops::Session::process_wide().chosen_device(), "sim:0");
    EXPECT_EQ(status.text().toStdString(), "Module: " + entry("3008 LME  sim:0"));
    emit menu.aboutToShow();
    actions = menu.actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_TRUE(actions[1]->isChecked());

    // Without a module the menu has nothing to choose.
    start(R"({"devices": []})");
    EXPECT_EQ(window().module_status().text().toStdString(), "Module: no module");
    emit window().module_menu().aboutToShow();
    ASSERT_EQ(window().module_menu().actions().size(), 1);
    EXPECT_FALSE(window().module_menu().actions()[0]->isEnabled());
}

}  // namespace
}  // namespace kiv::gui
