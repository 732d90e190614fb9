// SPDX-License-Identifier: GPL-3.0-or-later
// Holding the user's input while long work runs: keys, the mouse, the wheel and touch, as the
// window system delivers them, reach no window until the work has ended, and then arrive in the
// order they came. Esc is the one key that goes through, to stop the work. A window's close
// button is not held here: a dialog that closes itself comes the same way.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QEvent>
#include <QObject>
#include <QPointer>

class InputHold : public QObject {
public:
    // From now on until destruction; onEscape runs for each press of Esc, which is not held.
    explicit InputHold(std::function<void()> onEscape);
    // Delivers what was held, in order, to the windows that still exist (posted, so it arrives
    // once the caller returns to the event loop).
    ~InputHold() override;
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

    std::size_t heldCount() const { return held.size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> onEscape;
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held;
};

// Whether an event is the user's input that InputHold holds.
bool isHeldInput(QEvent::Type type);
