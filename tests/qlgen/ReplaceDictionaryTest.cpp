// How a qlgen run puts its dictionary in place: through links but never onto the source, all at
// once, and without harm to an earlier dictionary when it fails, is killed, or meets another run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "format/DictionaryFormat.h"
#include "job/CompileSource.h"
#include "qlgen/QlgenOutput.h"
#include "qlgen/RunQlgen.h"
#include "support/ChildProcesses.h"
#include "support/Prerequisite.h"
#include "support/TemporaryFolder.h"
#include "support/ToolRuns.h"
#include "sysfile/FaultSeam.h"

namespace quillory {
namespace {

using testing::Qlgen;
using testing::QLGEN_BANNER;
using testing::QLGEN_PHASES;
using testing::QLGEN_USAGE;
using testing::ToolRun;
namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TemporaryFolder;
using Names = std::set<std::string>;

// Put in place before a run; finding exactly these bytes afterwards shows that the run did not
// replace the file.
const std::string OLD_DICTIONARY = "an earlier dictionary, to be kept byte for byte";

// Headwords in both letter cases, so that -i gives another dictionary than the default.
std::string SourceText(int entries) {
  std::string text = "Title\nDescription\n";
  // 7919 shares no factor with 1000, so the first 1000 entries get distinct numbers in scattered
  // order: i = 0, 1, 2 give word0, Word919, word838. From i = 1000 on the headwords repeat, each
  // with a new definition.
  for (int i = 0; i < entries; ++i) {
    text += (i % 2 == 0 ? "word" : "Word") + std::to_string(i * 7919 % 1000) + "\ndefinition " +
            std::to_string(i) + "\n";
  }
  return text;
}

std::string Compiled(const std::string& source, std::uint32_t flags) {
  // The expected bytes come from compiling the text directly, with no file put in place, so a test
  // can compare a whole dictionary file with them.
  const std::vector<std::uint8_t> bytes = CompileSource(source, flags);
  return {bytes.begin(), bytes.end()};
}

mode_t PermissionBits(const std::string& path) {
  // lstat looks at the name itself, so a symbolic link would report its own bits and not its
  // target's. A path that cannot be examined gives 0, which matches none of the modes the tests
  // expect.
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) {
    return 0;
  }
  return status.st_mode & 07777;
}

// ---- Runs in a child process, which a signal can end or pause ----

struct ChildRun {
  // The two descriptors are the parent's read ends. Whoever holds this must read and close them
  // and reap the child, as FinishRun does.
  pid_t pid;
  int outPipe;
  int errorPipe;
};

struct ChildResult {
  // As waitpid gives it, not an exit code: pass it to Ending or the W... macros before comparing.
  int waitStatus;
  std::string out;
  std::string errors;
};

// How a child ended, in words that make a failed expectation readable.
std::string Ending(int waitStatus) {
  // ExitedWith and KilledBy below build the same words, so a test compares two strings, and a
  // failure prints both endings in full. A change of wording here must be made there too.
  if (WIFEXITED(waitStatus)) {
    return "exited with " + std::to_string(WEXITSTATUS(waitStatus));
  }
  if (WIFSIGNALED(waitStatus)) {
    return std::string("killed by ") + strsignal(WTERMSIG(waitStatus));
  }
  return "stopped or still running";
}
std::string ExitedWith(int code) {
  return "exited with " + std::to_string(code);
}
std::string KilledBy(int signalNumber) {
  return std::string("killed by ") + strsignal(signalNumber);
}

// Bits of a child's exit code beside the run's status: an armed fault seam fired and the
// child lived on; `check` found the process in the wrong state after the run.
constexpr int SEAM_FIRED = 16;
// Both bits lie above the statuses 0 and 1 that the tests expect, so nothing is lost when they are
// combined: status 1 with both bits is 1 | 16 | 32 = 49.
constexpr int CHECK_FAILED = 32;

void WriteAll(int descriptor, const std::string& text) {
  // write may take less than it is given, so the loop goes on from the first byte not yet taken.
  // An error ends it quietly; the parent then sees a shortened text and its comparison fails.
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t written = write(descriptor, text.data() + done, text.size() - done);
    if (written <= 0) {
      return;
    }
    done += static_cast<std::size_t>(written);
  }
}

// Takes over the descriptor and closes it, so it can be called once per pipe. The end of a pipe
// comes only when all its write ends are closed, here when the child has ended.
std::string ReadAll(int descriptor) {
  std::string text = testing::ReadToEnd(descriptor);
  close(descriptor);
  return text;
}

// Runs qlgen in a child after `prepare`. The child's exit code is the run's status, with
// SEAM_FIRED and CHECK_FAILED added as they apply.
ChildRun StartRun(
    const std::vector<std::string>& arguments, const std::function<void()>& prepare,
    const std::function<bool()>& check = [] { return true; }) {
  int outPipe[2];
  int errorPipe[2];
  if (pipe(outPipe) != 0 || pipe(errorPipe) != 0) {
    throw std::runtime_error("cannot make a pipe");
  }
  const pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("cannot start a child process");
  }
  // From here on the child works on its own copy of the process, so whatever prepare changes, such
  // as signal actions, the user or an armed fault, leaves the test process as it was.
  if (pid == 0) {
    close(outPipe[0]);
    close(errorPipe[0]);
    prepare();
    // The output is collected in memory and sent after the run returns. A child that a signal
    // kills during the run therefore delivers empty texts, which is why the signal tests look at
    // files and endings instead.
    std::ostringstream out;
    std::ostringstream errors;
    const int status = RunQlgen(arguments, out, errors);
    const bool fired = faults::ToolFileCalls().Fired();
    WriteAll(outPipe[1], out.str());
    WriteAll(errorPipe[1], errors.str());
    // _exit skips the exit handlers and stream buffers inherited from the test process, which
    // would otherwise run or be flushed a second time. check is called here, after the run, so it
    // sees the state the run left behind.
    _exit(status | (fired ? SEAM_FIRED : 0) | (check() ? 0 : CHECK_FAILED));
  }
  // The parent must give up its copies of the write ends, or reading would never reach the end of
  // the pipes, even after the child is gone.
  close(outPipe[1]);
  close(errorPipe[1]);
  return {pid, outPipe[0], errorPipe[0]};
}

// Reads what the child printed and waits until it has ended.
ChildResult FinishRun(const ChildRun& run) {
  // The members are initialised in order, so standard output is read to its end first and the
  // short error text waits in its pipe meanwhile. Reading comes before waitpid because a child
  // blocked on a full pipe would never end.
  ChildResult result{0, ReadAll(run.outPipe), ReadAll(run.errorPipe)};
  waitpid(run.pid, &result.waitStatus, 0);
  return result;
}

ChildResult RunInChild(const std::vector<std::string>& arguments,
                       const std::function<void()>& prepare) {
  // For children that run straight through. A test that must act while the child is stopped calls
  // StartRun and FinishRun itself.
  return FinishRun(StartRun(arguments, prepare));
}

// ---- Links, special files and the source ----

struct LinkCase {
  // One arrangement of files with everything a run on it must print, return and leave behind.
  const char* name;
  // Puts links and files beside words.txt (the source), most often at words.txt.dql.
  std::function<void(const TemporaryFolder&)> arrange;
  int status;
  std::string out;     // after the banner
  std::string errors;  // "{dictionary}" stands for the dictionary path
  // The complete set of names, with those in subfolders written as near/link.dql. Since it is
  // compared for equality, a temporary file left behind fails the case.
  Names namesAfter;
  // What else must hold on disk afterwards; `dictionary` is what the run compiles.
  std::function<void(const TemporaryFolder&, const std::string& dictionary)> check;
};

void Link(const TemporaryFolder& folder, const char* name, const char* target) {
  // The target is stored as given and need not exist. A relative one is resolved from the folder
  // that holds the link, not from the working directory.
  fs::create_symlink(target, folder.Path(name));
}

std::string LinkTarget(const TemporaryFolder& folder, const char* name) {
  // Reads the text stored in the link, one step only, so it also works on links that dangle or
  // loop.
  return fs::read_symlink(folder.Path(name)).string();
}

// The phases of a run that fails while writing: the same lines as QLGEN_PHASES, without the
// closing "Done!".
const std::string HALF_RUN = "Sorting...\nCompressing...\nWriting...\n";

// Two ways to fail show in the output: a run refused at the start prints the usage text, one that
// fails later prints its phases. Both give status 1.
TEST(ReplaceDictionary, LinksLeadToTheirTargetAndNeverToTheSource) {
  const std::string isTheSource = "qlgen: {dictionary} is the source file itself\n";
  const std::vector<LinkCase> cases = {
      {"symbolic link to the source",
       [](const TemporaryFolder& f) { Link(f, "words.txt.dql", "words.txt"); }, 1, QLGEN_USAGE,
       isTheSource, Names{"words.txt", "words.txt.dql"},
       [](const TemporaryFolder& f, const std::string&) {
         EXPECT_EQ(LinkTarget(f, "words.txt.dql"), "words.txt");
       }},
      {"hard link to the source",
       [](const TemporaryFolder& f) {
         // A hard link has no target to read, and its name differs from the source's. Only the
         // identity of the file tells that both are the same one.
         fs::create_hard_link(f.Path("words.txt"), f.Path("words.txt.dql"));
       },
       1, QLGEN_USAGE, isTheSource, Names{"words.txt", "words.txt.dql"},
       [](const TemporaryFolder& f, const std::string&) {
         EXPECT_TRUE(fs::equivalent(f.Path("words.txt"), f.Path("words.txt.dql")));
       }},
      {"chain of links to the source",
       [](const TemporaryFolder& f) {
         // The first link names next.dql, not the source, so the chain has to be followed to its
         // end before the two files are compared.
         Link(f, "words.txt.dql", "next.dql");
         Link(f, "next.dql", "words.txt");
       },
       1, QLGEN_USAGE, isTheSource, Names{"words.txt", "words.txt.dql", "next.dql"},
       [](const TemporaryFolder& f, const std::string&) {
         EXPECT_EQ(LinkTarget(f, "words.txt.dql"), "next.dql");
         EXPECT_EQ(LinkTarget(f, "next.dql"), "words.txt");
       }},
      {"symbolic link to another dictionary",
       [](const TemporaryFolder& f) {
         f.WriteFile("other.dql", OLD_DICTIONARY);
         Link(f, "words.txt.dql", "other.dql");
       },
       0, QLGEN_PHASES, "", Names{"words.txt", "words.txt.dql", "other.dql"},
       [](const TemporaryFolder& f, const std::string& dictionary) {
         // The link must still be a link afterwards. Had the new file been moved onto the link's
         // own name, other.dql would keep its old bytes.
         EXPECT_EQ(LinkTarget(f, "words.txt.dql"), "other.dql");
         EXPECT_EQ(ReadFileBytes(f.Path("other.dql")), dictionary);
       }},
      {"relative links through other folders",
       [](const TemporaryFolder& f) {
         fs::create_directory(f.Path("near"));
         fs::create_directory(f.Path("far"));
         f.WriteFile("far/target.dql", OLD_DICTIONARY);
         // Followed step by step: words.txt.dql leads to near/link.dql, and from near/ the text
         // ../far/target.dql leads to far/target.dql. Resolved from the source's folder instead,
         // that text would point outside the test folder.
         Link(f, "words.txt.dql", "near/link.dql");
         Link(f, "near/link.dql", "../far/target.dql");  // relative to near/
       },
       0, QLGEN_PHASES, "",
       Names{"words.txt", "words.txt.dql", "near", "near/link.dql", "far", "far/target.dql"},
       [](const TemporaryFolder& f, const std::string& dictionary) {
         EXPECT_EQ(LinkTarget(f, "near/link.dql"), "../far/target.dql");
         EXPECT_EQ(ReadFileBytes(f.Path("far/target.dql")), dictionary);
       }},
      {"dangling link", [](const TemporaryFolder& f) { Link(f, "words.txt.dql", "made.dql"); }, 0,
       QLGEN_PHASES, "", Names{"words.txt", "words.txt.dql", "made.dql"},
       [](const TemporaryFolder& f, const std::string& dictionary) {
         // The link led nowhere before the run; the run creates the file it names and leaves the
         // link alone.
         EXPECT_EQ(LinkTarget(f, "words.txt.dql"), "made.dql");
         EXPECT_EQ(ReadFileBytes(f.Path("made.dql")), dictionary);
       }},
      {"dangling link into a missing folder",
       [](const TemporaryFolder& f) { Link(f, "words.txt.dql", "missing/made.dql"); }, 1,
       QLGEN_USAGE, "qlgen: cannot create '{dictionary}': No such file or directory\n",
       Names{"words.txt", "words.txt.dql"},
       [](const TemporaryFolder& f, const std::string&) {
         EXPECT_EQ(LinkTarget(f, "words.txt.dql"), "missing/made.dql");
       }},
      {"loop of links",
       [](const TemporaryFolder& f) {
         // Neither name ever reaches a file. The expected message ends after the path, without the
         // system's reason that the missing folder case has.
         Link(f, "words.txt.dql", "loop.dql");
         Link(f, "loop.dql", "words.txt.dql");
       },
       1, QLGEN_USAGE, "qlgen: cannot create '{dictionary}'\n",
       Names{"words.txt", "words.txt.dql", "loop.dql"},
       [](const TemporaryFolder& f, const std::string&) {
         EXPECT_EQ(LinkTarget(f, "loop.dql"), "words.txt.dql");
       }},
      {"link to a device written directly, kept when the run fails",
       [](const TemporaryFolder& f) { Link(f, "words.txt.dql", "/dev/full"); }, 1, HALF_RUN,
       "qlgen: cannot write {dictionary}: No space left on device\n",
       Names{"words.txt", "words.txt.dql"},
       [](const TemporaryFolder& f, const std::string&) {
         // Writes to /dev/full fail for lack of space, so this run gets past the start and fails
         // late. Cleaning up after that must remove neither the link nor the device behind it.
         EXPECT_EQ(LinkTarget(f, "words.txt.dql"), "/dev/full");
         EXPECT_TRUE(fs::is_character_file("/dev/full"));
       }},
  };
  const std::string sourceText = SourceText(20);
  const std::string dictionary = Compiled(sourceText, 0);
  for (const LinkCase& linkCase : cases) {
    SCOPED_TRACE(linkCase.name);
    const TemporaryFolder folder;
    const std::string source = folder.WriteFile("words.txt", sourceText);
    linkCase.arrange(folder);
    const ToolRun run = Qlgen({source});
    EXPECT_EQ(run.status, linkCase.status);
    EXPECT_EQ(run.out, QLGEN_BANNER + linkCase.out);
    std::string errors = linkCase.errors;
    // The folder's path is not known when the table is built, so it is filled in here. Cases that
    // expect no errors hold no placeholder and skip this.
    if (const std::size_t at = errors.find("{dictionary}"); at != std::string::npos) {
      errors.replace(at, std::strlen("{dictionary}"), source + ".dql");
    }
    EXPECT_EQ(run.errors, errors);
    // Checked for all cases, since in several of them the dictionary's name leads to these very
    // bytes.
    EXPECT_EQ(ReadFileBytes(source), sourceText);
    EXPECT_EQ(folder.Names(), linkCase.namesAfter);
    linkCase.check(folder, dictionary);
  }
}

// ---- Permissions ----

TEST(ReplaceDictionary, ReplacedDictionaryKeepsItsPermissionBits) {
  // chmod ignores the umask, so the old file really has these bits. Under a umask of 022 a newly
  // created file would get 0644, which 0666 would reveal. The trace prints modes in decimal: 0600
  // appears as 384.
  for (const mode_t mode : {0600, 0604, 0640, 0751, 0666}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    const TemporaryFolder folder;
    const std::string source = folder.WriteFile("words.txt", SourceText(5));
    const std::string dictionary = folder.WriteFile("words.txt.dql", OLD_DICTIONARY);
    ASSERT_EQ(chmod(dictionary.c_str(), mode), 0);
    EXPECT_EQ(Qlgen({source}).status, 0);
    EXPECT_EQ(PermissionBits(dictionary), mode);
    EXPECT_EQ(ReadFileBytes(dictionary), Compiled(SourceText(5), 0));
  }
}

TEST(ReplaceDictionary, NewDictionaryGetsWhatANewFileGets) {
  // umask can be read only by setting it, so it is set to 0 for a moment. It belongs to the whole
  // process and is put back at the end, which failed EXPECT checks do not prevent.
  const mode_t earlierMask = umask(0);
  for (const mode_t mask : {022, 027, 0, 077}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    umask(mask);
    const TemporaryFolder folder;
    const std::string source = folder.WriteFile("words.txt", "T\nD\n");  // no entries
    const ToolRun run = Qlgen({source});
    EXPECT_EQ(run.status, 0);
    // With 0666 as the starting mode, a mask of 022 gives 0644, 027 gives 0640, 0 gives 0666 and
    // 077 gives 0600.
    EXPECT_EQ(PermissionBits(source + ".dql"), 0666 & ~mask);
    EXPECT_EQ(fs::file_size(source + ".dql"), 0U);
  }
  umask(earlierMask);
}

// Run by an ordinary user: the super-user may write anywhere.
TEST(ReplaceDictionary, DictionaryThatCannotBeWrittenOrReplacedIsLeftAlone) {
  constexpr uid_t NOBODY = 65534;
  struct Case {
    const char* name;
    fs::perms folderMode;
    fs::perms dictionaryMode;
  };
  // Each case leaves one of the two permissions in place, the folder's or the file's. Either one
  // missing is enough for the run to be refused.
  const Case cases[] = {
      {"read-only dictionary in a writable folder", fs::perms::all, fs::perms(0444)},
      {"writable dictionary in a read-only folder", fs::perms(0555), fs::perms(0666)},
  };
  for (const Case& unwritable : cases) {
    SCOPED_TRACE(unwritable.name);
    const TemporaryFolder folder;
    const std::string source = folder.WriteFile("words.txt", SourceText(5));
    const std::string dictionary = folder.WriteFile("words.txt.dql", OLD_DICTIONARY);
    fs::permissions(source, fs::perms(0644));
    fs::permissions(dictionary, unwritable.dictionaryMode);
    // The folder comes last, because no file could be created in it once it is read-only. The
    // source was given 0644 above so that the other user can still read it.
    fs::permissions(folder.Path(""), unwritable.folderMode);
    const ChildResult run = RunInChild({source}, [] {
      // The group is changed first: once the user has been given up, the process no longer has the
      // right to change its group. A failure exits with 32, which cannot be mistaken for the
      // expected status 1.
      if (geteuid() == 0 && (setgid(NOBODY) != 0 || setuid(NOBODY) != 0)) {
        _exit(CHECK_FAILED);
      }
    });
    // Write permission is given back before the checks, so that the folder can be emptied and
    // removed whatever they find.
    fs::permissions(folder.Path(""), fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(Ending(run.waitStatus), ExitedWith(1));
    EXPECT_EQ(run.out, QLGEN_BANNER + QLGEN_USAGE);
    EXPECT_EQ(run.errors, "qlgen: cannot create '" + dictionary + "': Permission denied\n");
    EXPECT_EQ(ReadFileBytes(dictionary), OLD_DICTIONARY);
    EXPECT_EQ(fs::status(dictionary).permissions(), unwritable.dictionaryMode);
    EXPECT_EQ(folder.Names(), (Names{"words.txt", "words.txt.dql"}));
  }
}

// ---- Signals ----

TEST(ReplaceDictionary, RunEndedBySignalAtAnyCallLeavesTheOldDictionaryAndNoTemporaryFile) {
  // The second source has no entries, so an empty dictionary is covered as well as a filled one.
  for (const std::string& sourceText : {SourceText(300), std::string("T\nD\n")}) {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
      SCOPED_TRACE(std::string(strsignal(signalNumber)) + ", source of " +
                   std::to_string(sourceText.size()) + " bytes");
      const TemporaryFolder folder;
      const std::string source = folder.WriteFile("words.txt", sourceText);
      const std::string dictionary = source + ".dql";
      std::uint64_t call = 1;
      // Each pass lets the signal come one call later. The loop ends with the first child that
      // exits by itself, since the signal then lay beyond its last call.
      for (;; ++call) {
        folder.WriteFile("words.txt.dql", OLD_DICTIONARY);
        const ChildResult run =
            RunInChild({source}, [&] { faults::ToolFileCalls().RaiseAtCall(call, signalNumber); });
        if (WIFEXITED(run.waitStatus)) {  // past the run's last call: it completed
          EXPECT_EQ(Ending(run.waitStatus), ExitedWith(0));
          // The pass no signal reached shows that the same run does replace the old dictionary
          // when it is left to finish.
          EXPECT_EQ(ReadFileBytes(dictionary), Compiled(sourceText, 0));
          break;
        }
        SCOPED_TRACE("signal at call " + std::to_string(call));
        EXPECT_EQ(Ending(run.waitStatus), KilledBy(signalNumber));
        EXPECT_EQ(ReadFileBytes(dictionary), OLD_DICTIONARY);
        EXPECT_EQ(folder.Names(), (Names{"words.txt", "words.txt.dql"}));
      }
      // Guards the loop itself: were the signal never raised, the first pass would complete and
      // all other checks would hold. More than 10 means at least ten runs were killed.
      EXPECT_GT(call, 10U);  // signals came in every phase
    }
  }
}

TEST(ReplaceDictionary, SignalIgnoredAtTheStartStaysIgnored) {
  const std::string sourceText = SourceText(300);
  for (const int signalNumber : {SIGINT, SIGHUP}) {  // a background job's; under nohup
    SCOPED_TRACE(strsignal(signalNumber));
    const TemporaryFolder folder;
    const std::string source = folder.WriteFile("words.txt", sourceText);
    std::uint64_t call = 1;
    for (;; ++call) {
      folder.WriteFile("words.txt.dql", OLD_DICTIONARY);
      const ChildResult run = FinishRun(StartRun(
          {source},
          [&] {
            // Set before the run starts, as a shell or nohup would leave it, and before the fault
            // is armed, so the signal cannot arrive while its default action still holds.
            signal(signalNumber, SIG_IGN);
            faults::ToolFileCalls().RaiseAtCall(call, signalNumber);
          },
          [&] {
            struct sigaction action {};
            // With no new action given, sigaction only reports the present one. The check fails if
            // the run left a handler or the default action in place of SIG_IGN.
            sigaction(signalNumber, nullptr, &action);
            return action.sa_handler == SIG_IGN;
          }));
      // An ignored signal does not end the child, so the exit code has to tell whether it was
      // raised: without the SEAM_FIRED bit the run had fewer calls than this. A child that was
      // killed also stops the loop and fails the expectation.
      if (!WIFEXITED(run.waitStatus) || (WEXITSTATUS(run.waitStatus) & SEAM_FIRED) == 0) {
        EXPECT_EQ(Ending(run.waitStatus), ExitedWith(0));  // past the run's last call
        break;
      }
      SCOPED_TRACE("signal at call " + std::to_string(call));
      // Exactly 16: status 0, signal raised, action still ignored. Had the action changed, the
      // code would be 16 | 32 = 48.
      EXPECT_EQ(Ending(run.waitStatus), ExitedWith(SEAM_FIRED));
      EXPECT_EQ(ReadFileBytes(source + ".dql"), Compiled(sourceText, 0));
      EXPECT_EQ(folder.Names(), (Names{"words.txt", "words.txt.dql"}));
    }
    EXPECT_GT(call, 10U);
  }
}

// A handler of the test's own, different from both SIG_DFL and SIG_IGN, so that a run which merely
// reset the signal to its default would be noticed.
extern "C" void IgnoreSignal(int) {}

TEST(ReplaceDictionary, SignalActionsAreAsBeforeAfterARun) {
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
  // SIGHUP gets this handler for the length of the test; the action it had is kept in earlierHup
  // and put back at the end, as signal actions belong to the whole process.
  struct sigaction own {};
  own.sa_handler = IgnoreSignal;
  struct sigaction earlierHup {};
  sigaction(SIGHUP, &own, &earlierHup);
  struct sigaction before[4];
  for (int i = 0; i < 4; ++i) {
    sigaction(signals[i], nullptr, &before[i]);
  }
  const TemporaryFolder folder;
  const std::string source = folder.WriteFile("words.txt", SourceText(5));
  fs::create_directory(folder.Path("folder.txt"));  // fails while it is read
  // One run that succeeds and one that fails, because the actions have to be restored on both ways
  // out.
  EXPECT_EQ(Qlgen({source}).status, 0);
  EXPECT_EQ(Qlgen({folder.Path("folder.txt").string()}).status, 1);
  for (int i = 0; i < 4; ++i) {
    struct sigaction after {};
    sigaction(signals[i], nullptr, &after);
    EXPECT_EQ(after.sa_handler, before[i].sa_handler) << strsignal(signals[i]);
  }
  sigaction(SIGHUP, &earlierHup, nullptr);
}

// ---- Runs on one dictionary at the same time ----

// One run is held still at each of its calls in turn while a second run, with -i, goes from
// start to end; the first then goes on.
TEST(ReplaceDictionary, RunHeldAtAnyCallKeepsTheOldDictionaryWholeAndFinishesLast) {
  const std::string sourceText = SourceText(300);
  const std::string plain = Compiled(sourceText, 0);
  const std::string folded = Compiled(sourceText, FLAG_IGNORE_CASE);
  // The two dictionaries must differ, or the comparisons below could not tell which run wrote
  // last.
  ASSERT_NE(plain, folded);
  const TemporaryFolder folder;
  const std::string source = folder.WriteFile("words.txt", sourceText);
  const std::string dictionary = source + ".dql";
  std::uint64_t call = 1;
  for (;; ++call) {
    folder.WriteFile("words.txt.dql", OLD_DICTIONARY);
    // SIGSTOP can be neither caught nor ignored, so the run halts wherever the signal is raised,
    // whatever handlers it has installed.
    const ChildRun held =
        StartRun({source}, [&] { faults::ToolFileCalls().RaiseAtCall(call, SIGSTOP); });
    int waitStatus = 0;
    // WUNTRACED makes waitpid return when the child stops; without it the test would wait for an
    // end that cannot come before SIGCONT.
    waitpid(held.pid, &waitStatus, WUNTRACED);
    if (!WIFSTOPPED(waitStatus)) {  // past the run's last call
      EXPECT_EQ(Ending(waitStatus), ExitedWith(0));
      // This child has already been waited for, so FinishRun, which waits again, does not fit.
      // Reading the pipes here still closes them.
      ReadAll(held.outPipe);
      ReadAll(held.errorPipe);
      break;
    }
    SCOPED_TRACE("first run held at call " + std::to_string(call));
    // Expected at every stop, the last one included: the new dictionary may take the name only
    // after that, and until then a reader finds the old one whole.
    EXPECT_EQ(ReadFileBytes(dictionary), OLD_DICTIONARY);
    const ToolRun second = Qlgen({source, "-i"});
    EXPECT_EQ(second.status, 0);
    // The second run completes although the first may have an unfinished file in the same folder,
    // so the two must not share a temporary file.
    EXPECT_EQ(ReadFileBytes(dictionary), folded);
    kill(held.pid, SIGCONT);
    const ChildResult first = FinishRun(held);
    // Status 0 with the SEAM_FIRED bit, 16 in all: the first run was stopped, went on and
    // succeeded.
    EXPECT_EQ(Ending(first.waitStatus), ExitedWith(SEAM_FIRED));
    EXPECT_EQ(first.out, QLGEN_BANNER + QLGEN_PHASES);
    // The first run puts its file in place last, so its dictionary without -i replaces the one the
    // second run had just finished.
    EXPECT_EQ(ReadFileBytes(dictionary), plain);
    EXPECT_EQ(folder.Names(), (Names{"words.txt", "words.txt.dql"}));
  }
  EXPECT_GT(call, 10U);
}

pid_t StartQlgenProgram(const std::string& program, const std::vector<std::string>& arguments) {
  const pid_t pid = fork();
  if (pid == 0) {
    // Nobody reads these programs' output. Sent to /dev/null it can neither block them nor mix
    // with the test's own output.
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    // execv finds the end of the arguments by this null pointer. The strings stay valid because
    // the vector and the arguments outlive the call.
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when the program could not be started; the test then sees exit code 127 instead
    // of 0.
    _exit(127);
  }
  return pid;
}

TEST(ReplaceDictionary, TwoProgramsStartedTogetherBothCompleteAndLeaveOneWholeDictionary) {
  const std::string program = testing::BuiltProgram("qlgen");
  QUILLORY_REQUIRE(!program.empty(), "QUILLORY_BIN_DIR is not set");
  // A large source keeps both programs busy longer, which makes it likelier that they overlap.
  const std::string sourceText = SourceText(20000);
  const std::string plain = Compiled(sourceText, 0);
  const std::string folded = Compiled(sourceText, FLAG_IGNORE_CASE);
  const TemporaryFolder folder;
  const std::string source = folder.WriteFile("words.txt", sourceText);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    folder.WriteFile("words.txt.dql", OLD_DICTIONARY);
    // Both are started before either is waited for, so which of them finishes last is left to the
    // system and may change from round to round.
    const pid_t first = StartQlgenProgram(program, {source});
    const pid_t second = StartQlgenProgram(program, {source, "-i"});
    int firstStatus = 0;
    int secondStatus = 0;
    waitpid(first, &firstStatus, 0);
    waitpid(second, &secondStatus, 0);
    EXPECT_EQ(Ending(firstStatus), ExitedWith(0));
    EXPECT_EQ(Ending(secondStatus), ExitedWith(0));
    const std::string result = ReadFileBytes(source + ".dql");
    // Either dictionary is right, but a mixture of the two equals neither and fails. Only the size
    // is printed, as the contents are long and binary.
    EXPECT_TRUE(result == plain || result == folded) << result.size() << " bytes";
    EXPECT_EQ(folder.Names(), (Names{"words.txt", "words.txt.dql"}));
  }
}

}  // namespace
}  // namespace quillory
