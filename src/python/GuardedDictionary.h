// An opened dictionary and its searcher behind a readers-writer lock, so that Python threads can
// call into it at once with the interpreter lock released, and close() waits for the calls
// under way instead of pulling the file from under them.
#pragma once

#include <quillory/reader.h>
#include <quillory/search.h>

#include <atomic>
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

  // The languages of inflection of the searcher (Searcher::SetLanguages); before any call.
  Status SetLanguages(const std::vector<std::string>& languages) {
    return searcher->SetLanguages(languages);
  }

  // Runs call(dictionary, searcher) while no close() can end them; nothing when already closed.
  // Called without the interpreter lock: call must not touch a Python object.
  template <class Call>
  auto With(Call&& call) const
      -> std::optional<decltype(call(std::declval<const Dictionary&>(),
                                     std::declval<const search::Searcher&>()))> {
    // Once close() has begun no call starts: readers that kept arriving would otherwise hold
    // the shared lock without a break and close() would wait for ever.
    if (closing.load(std::memory_order_acquire))
      return std::nullopt;
    std::shared_lock hold(lock);
    if (!dictionary)
      return std::nullopt;
    return call(*dictionary, *searcher);
  }

  // Waits for every call under way, then releases the file; later calls find it closed.
  // Called without the interpreter lock, since a call under way may need it to finish.
  void Close() {
    closing.store(true, std::memory_order_release);
    std::unique_lock hold(lock);
    searcher.reset();  // refers to the dictionary: goes first
    dictionary.reset();
  }

  // True from the moment close() begins.
  bool Closed() const { return closing.load(std::memory_order_acquire); }

 private:
  mutable std::shared_mutex lock;
  std::atomic<bool> closing{false};
  std::unique_ptr<Dictionary> dictionary;
  std::unique_ptr<search::Searcher> searcher;
};

}  // namespace quillory::python
