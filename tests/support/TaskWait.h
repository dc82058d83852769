#pragma once

#include <QCoro/QCoroTask>
#include <QTest>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace orvel::test {

struct Empty {
};

// What became of a task: its value, or the exception it threw, or neither when it did not finish
// in time.
template <typename T> struct TaskOutcome {
    bool finished = false;
    std::optional<std::conditional_t<std::is_void_v<T>, Empty, T>> value;
    std::exception_ptr error;

    bool succeeded() const { return finished && !error; }
    bool threw() const { return finished && error; }

    // Rethrows the captured exception as E and hands it to check; fails when there is none or it
    // is of another type.
    template <typename E, typename Check> bool errorIs(Check check) const
    {
        if (!error)
            return false;
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            return check(e);
        } catch (...) {
            return false;
        }
    }
    template <typename E> bool errorIs() const
    {
        return errorIs<E>([](const E &) { return true; });
    }
};

namespace detail {
template <typename T> QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->value.emplace();
        } else {
            outcome->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->finished = true;
}
}

// Runs the event loop until the task finishes or the time-out passes. Unlike QCoro::waitFor it
// neither hangs when the task throws nor rethrows: the outcome says what happened.
template <typename T>
TaskOutcome<T> waitForTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    auto outcome = std::make_shared<TaskOutcome<T>>();
    detail::capture<T>(std::move(task), outcome);
    // The outcome says whether it finished; the wait's own answer adds nothing.
    (void)QTest::qWaitFor([&] { return outcome->finished; }, int(timeout.count()));
    return *outcome;
}

}
