#include "qlread/Prompt.h"

#include <histedit.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace quillory::qlread {
namespace {

constexpr int HISTORY_LINES = 1000;
constexpr std::size_t MOST_LISTED = 100;  // candidates shown for an ambiguous Tab

const char* PromptText(EditLine*) {
  return "qlread> ";
}

// Ctrl-C interrupts the read under way (no SA_RESTART): el_gets returns, and the line is
// dropped. Nothing else is done in the handler.
void OnInterrupt(int) {}

const PromptHooks& HooksOf(EditLine* editor) {
  void* data = nullptr;
  el_get(editor, EL_CLIENTDATA, &data);
  return *static_cast<const PromptHooks*>(data);
}

// Tab: the text before the cursor is the start of a headword. One candidate replaces it; several
// put in their common start, or are listed below the line when that adds nothing.
unsigned char Complete(EditLine* editor, int) {
  const LineInfo* line = el_line(editor);
  const std::string typed(line->buffer, static_cast<std::size_t>(line->cursor - line->buffer));
  const std::vector<std::string> found = HooksOf(editor).complete(typed);
  if (found.empty())
    return CC_REFRESH_BEEP;
  const std::string common = found.size() == 1 ? found.front() : CommonStart(found);
  if (found.size() == 1 || common.size() > typed.size()) {
    el_deletestr(editor, static_cast<int>(typed.size()));
    el_insertstr(editor, common.c_str());
    return CC_REFRESH;
  }
  std::fputc('\n', stdout);
  for (std::size_t i = 0; i < found.size() && i < MOST_LISTED; ++i)
    std::fprintf(stdout, "%s\n", found[i].c_str());
  if (found.size() > MOST_LISTED)
    std::fprintf(stdout, "(%zu more)\n", found.size() - MOST_LISTED);
  std::fflush(stdout);
  return CC_REDISPLAY;
}

// A line without its line end and the blanks around it.
std::string Trimmed(const char* text, int length) {
  std::string line(text, static_cast<std::size_t>(length));
  const std::size_t first = line.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return "";
  return line.substr(first, line.find_last_not_of(" \t\r\n") - first + 1);
}

class History {
 public:
  History(const std::filesystem::path& file, std::ostream& err) : file(file), err(err) {
    HistEvent event;
    ::history(history, &event, H_SETSIZE, HISTORY_LINES);
    ::history(history, &event, H_SETUNIQUE, 1);
    if (!file.empty())
      ::history(history, &event, H_LOAD, file.c_str());  // none yet is no failure
  }
  History(const History&) = delete;
  History& operator=(const History&) = delete;
  ~History() { history_end(history); }

  ::History* Handle() const { return history; }

  void Add(const std::string& line) {
    HistEvent event;
    ::history(history, &event, H_ENTER, line.c_str());
    if (file.empty())
      return;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (::history(history, &event, H_SAVE, file.c_str()) == -1 && !warned) {
      err << "qlread: cannot keep the history in " << file.string() << '\n';
      warned = true;
    }
  }

 private:
  ::History* history = history_init();
  std::filesystem::path file;
  std::ostream& err;
  bool warned = false;
};

}  // namespace

std::filesystem::path HistoryFile(const Environment& environment) {
  const char* state = environment("XDG_STATE_HOME");
  if (state != nullptr && *state == '/')
    return std::filesystem::path(state) / "quillory" / "history";
  const char* home = environment("HOME");
  if (home != nullptr && *home != '\0')
    return std::filesystem::path(home) / ".local/state/quillory/history";
  return {};
}

std::string CommonStart(const std::vector<std::string>& texts) {
  if (texts.empty())
    return "";
  std::size_t length = texts.front().size();
  for (const std::string& text : texts) {
    std::size_t same = 0;
    while (same < length && same < text.size() && text[same] == texts.front()[same])
      ++same;
    length = same;
  }
  // Not inside a character: back off continuation bytes to the start of the one cut.
  const std::string& first = texts.front();
  if (length < first.size()) {
    while (length > 0 && (static_cast<unsigned char>(first[length]) & 0xC0) == 0x80)
      --length;
  }
  return first.substr(0, length);
}

int RunPrompt(const PromptHooks& hooks, const Environment& environment, std::ostream& err) {
  History history(HistoryFile(environment), err);
  EditLine* editor = el_init("qlread", stdin, stdout, stderr);
  el_set(editor, EL_EDITOR, "emacs");
  el_set(editor, EL_PROMPT, &PromptText);
  el_set(editor, EL_HIST, ::history, history.Handle());
  el_set(editor, EL_CLIENTDATA, const_cast<PromptHooks*>(&hooks));
  // Wide strings that live as long as the program: el_set would copy narrow ones and never free
  // the copies.
  el_wset(editor, EL_ADDFN, L"qlread-complete", L"complete a headword", &Complete);
  el_set(editor, EL_BIND, "^I", "qlread-complete", nullptr);
  el_source(editor, nullptr);  // the person's own ~/.editrc

  struct sigaction interrupt {};
  struct sigaction before {};
  interrupt.sa_handler = &OnInterrupt;
  sigemptyset(&interrupt.sa_mask);
  sigaction(SIGINT, &interrupt, &before);
  for (;;) {
    int length = 0;
    errno = 0;
    const char* text = el_gets(editor, &length);
    if (text == nullptr && length == -1 && errno == EINTR) {
      std::fputc('\n', stdout);  // Ctrl-C: the line is dropped
      el_reset(editor);
      continue;
    }
    if (text == nullptr || length <= 0) {
      std::fputc('\n', stdout);  // Ctrl-D: leave on a line of its own
      break;
    }
    const std::string line = Trimmed(text, length);
    if (line.empty())
      continue;
    history.Add(line);
    hooks.answer(line);
  }
  std::fflush(stdout);
  sigaction(SIGINT, &before, nullptr);
  el_end(editor);
  return 0;
}

}  // namespace quillory::qlread
