// The prompt qlread opens when a person at a terminal gives no word: libedit's line editing
// (Emacs keys), history kept between runs, Tab completing headwords; each line a word looked up.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "io/DictionaryPath.h"

namespace quillory::qlread {

struct PromptHooks {
  // Answers one line (neither empty nor blank), writing to standard output and flushing it.
  std::function<void(const std::string& line)> answer;
  // The headwords that start with `typed`, as shown, sorted and each once; at most a few
  // hundred.
  std::function<std::vector<std::string>(const std::string& typed)> complete;
};

// The history file: $XDG_STATE_HOME/quillory/history, or ~/.local/state/quillory/history when
// XDG_STATE_HOME is unset, empty or relative; empty when neither can be known (no HOME).
std::filesystem::path HistoryFile(const Environment& environment);

// Reads lines from the terminal on standard input, echoing on standard output, until end of
// input (Ctrl-D on an empty line). Ctrl-C drops the line being typed and prompts again.
// History is read from the history file at the start and written back (its folder made) after
// each line; a history that cannot be kept is said once on err and the prompt goes on.
// Precondition: standard input and output are a terminal. Returns 0.
int RunPrompt(const PromptHooks& hooks, const Environment& environment, std::ostream& err);

// The longest common start of the texts, in bytes, cut back to a whole UTF-8 character.
std::string CommonStart(const std::vector<std::string>& texts);

}  // namespace quillory::qlread
