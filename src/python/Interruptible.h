// Long calls that a Ctrl-C stops. Python runs its signal handlers on the main thread alone, and
// only where the interpreter lock is held, so a call that keeps the main thread in a library
// for seconds would raise KeyboardInterrupt only as it returns. Interruptibly runs such a call
// on a thread of its own while the main thread waits without the lock, taking it every
// SIGNAL_CHECK_INTERVAL to run the handlers; when one raises, the call is asked to stop
// through its std::stop_token and waited for, and the handler's exception is raised.
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <utility>

namespace quillory::python {

namespace py = pybind11;

// Between two looks at the signals while a long call runs: a Ctrl-C is answered within this
// and the call's own time to stop (a few milliseconds: see <quillory/search.h>).
inline constexpr std::chrono::milliseconds SIGNAL_CHECK_INTERVAL{50};

// Runs work(stop) without the interpreter lock. On the main thread, on a thread of its own
// while the handlers run (35 µs to start and join it, 60 to 110 µs on a loaded machine, so
// for calls that may take milliseconds and more; once per process 8 MiB of address space for
// its stack and 64 MiB for its malloc arena, kept for the next); on another thread, on the
// calling thread with a token never stopped, since no handler can run there. Called with the
// lock held; returns with it held, once work has ended: no thread is left running work. Throws
// py::error_already_set with what a handler raised (work's answer thrown away), else what work
// threw. work must not touch a Python object.
void RunInterruptibly(const std::function<void(std::stop_token)>& work);

// As above, returning work's answer.
template <class Work>
auto Interruptibly(Work&& work) -> decltype(work(std::stop_token{})) {
  std::optional<decltype(work(std::stop_token{}))> answer;
  RunInterruptibly([&](std::stop_token stop) { answer.emplace(work(std::move(stop))); });
  return std::move(*answer);
}

}  // namespace quillory::python
