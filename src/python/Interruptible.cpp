#include "python/Interruptible.h"

#include <pythread.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace quillory::python {
namespace {

// Whether the calling thread runs Python's signal handlers. Asked of threading each time, since
// a fork from another thread makes that thread the child's main one.
bool OnMainThread() {
  const py::object main = py::module_::import("threading").attr("main_thread")();
  return main.attr("ident").cast<unsigned long>() == PyThread_get_thread_ident();
}

// Work under way on a thread of its own, and the wait for its end.
class Worker {
 public:
  Worker(const std::function<void(std::stop_token)>& work, std::stop_token stop)
      : thread([this, &work, stop = std::move(stop)] { Run(work, stop); }) {}

  ~Worker() {
    if (thread.joinable())
      thread.join();
  }

  // True once work has ended; else after `most`.
  bool WaitFor(std::chrono::milliseconds most) {
    std::unique_lock hold(lock);
    return ended.wait_for(hold, most, [this] { return done; });
  }

  // Waits for work to end; what it threw, null when it returned.
  std::exception_ptr Join() {
    thread.join();
    return failure;
  }

 private:
  void Run(const std::function<void(std::stop_token)>& work, const std::stop_token& stop) {
    try {
      work(stop);
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard hold(lock);
    done = true;
    ended.notify_one();
  }

  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  std::exception_ptr failure;
  std::thread thread;  // last: started once the members it uses are made
};

}  // namespace

void RunInterruptibly(const std::function<void(std::stop_token)>& work) {
  if (!OnMainThread()) {
    py::gil_scoped_release release;
    work({});
    return;
  }
  std::stop_source stop;
  bool raised = false;
  std::exception_ptr failure;
  {
    py::gil_scoped_release release;
    std::optional<Worker> worker;
    try {
      worker.emplace(work, stop.get_token());
    } catch (const std::system_error&) {
      work({});  // no thread to be had: the call runs here, a Ctrl-C raised as it returns
    }
    while (worker && !worker->WaitFor(SIGNAL_CHECK_INTERVAL)) {
      py::gil_scoped_acquire held;
      if (PyErr_CheckSignals() != 0) {
        // The exception stays set on this thread while the call stops and is waited for.
        raised = true;
        stop.request_stop();
        break;
      }
    }
    if (worker)
      failure = worker->Join();  // a stopped call ends within milliseconds
  }
  // A signal that came as the call ended (or while it ran here) is raised now, not after the
  // next Python bytecode.
  if (raised || PyErr_CheckSignals() != 0)
    throw py::error_already_set();
  if (failure)
    std::rethrow_exception(failure);
}

}  // namespace quillory::python
