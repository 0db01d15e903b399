// An opened dictionary and its searcher behind a readers-writer lock, so that Python threads can
// call into it at once with the interpreter lock released, and close() waits for the calls
// under way instead of pulling the file from under them.
#pragma once

#include <quillory/reader.h>
#include <quillory/search.h>

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>

namespace quillory::python {

class GuardedDictionary {
 public:
  explicit GuardedDictionary(Dictionary opened)
      : dictionary(std::make_unique<Dictionary>(std::move(opened))),
        searcher(std::make_unique<search::Searcher>(*dictionary)) {}

  // Runs call(dictionary, searcher) while no close() can end them; nothing when already closed.
  // Called without the interpreter lock: call must not touch a Python object.
  template <class Call>
  auto With(Call&& call) const
      -> std::optional<decltype(call(std::declval<const Dictionary&>(),
                                     std::declval<const search::Searcher&>()))> {
    std::shared_lock hold(lock);
    if (!dictionary)
      return std::nullopt;
    return call(*dictionary, *searcher);
  }

  // Waits for every call under way, then releases the file; later calls find it closed.
  // Called without the interpreter lock, since a call under way may need it to finish.
  void Close() {
    std::unique_lock hold(lock);
    searcher.reset();  // refers to the dictionary: goes first
    dictionary.reset();
  }

  bool Closed() const {
    std::shared_lock hold(lock);
    return !dictionary;
  }

 private:
  mutable std::shared_mutex lock;
  std::unique_ptr<Dictionary> dictionary;
  std::unique_ptr<search::Searcher> searcher;
};

}  // namespace quillory::python
