// When qlread colours, and what: the headword bold, the dictionary's name and the fallback
// notes in colour, cross-references underlined without their braces; never JSON, and nothing
// but colour changes.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "qlread/Colour.h"
#include "qlread/RunQlread.h"
#include "reader/support/PlainModel.h"
#include "reader/support/TempFile.h"
#include "reader/support/TestDictionary.h"

namespace quillory::qlread {
namespace {

namespace rt = reader::testing;
using Variables = std::map<std::string, std::string>;

// The returned function holds a reference to the map, so the map must outlive it. As with getenv,
// a variable that is not set gives null and one set to nothing gives an empty string.
Environment From(const Variables& variables) {
  return [&variables](const char* name) -> const char* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  };
}

TEST(Colour, OnlyOnATerminalUnlessAskedAndNeverUnderNoColor) {
  struct Case {
    ColourChoice choice;
    bool terminal;
    Variables variables;
    bool coloured;
  };
  // Auto needs a terminal, a TERM other than dumb and no NO_COLOR with a value. Always wins over
  // both a missing terminal and NO_COLOR, and Never wins over a terminal.
  const Case cases[] = {
      {ColourChoice::Auto, true, {{"TERM", "xterm"}}, true},
      {ColourChoice::Auto, false, {{"TERM", "xterm"}}, false},
      {ColourChoice::Auto, true, {{"TERM", "xterm"}, {"NO_COLOR", "1"}}, false},
      {ColourChoice::Auto, true, {{"TERM", "xterm"}, {"NO_COLOR", ""}}, true},  // set but empty
      {ColourChoice::Auto, true, {{"TERM", "dumb"}}, false},
      {ColourChoice::Always, false, {{"NO_COLOR", "1"}}, true},
      {ColourChoice::Never, true, {{"TERM", "xterm"}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColourWanted(c.choice, c.terminal, From(c.variables)), c.coloured)
        << static_cast<int>(c.choice) << ' ' << c.terminal << ' ' << c.variables.size();
  }
  // It starts as Never so that finding Always afterwards proves the name was parsed and stored.
  ColourChoice choice = ColourChoice::Never;
  EXPECT_TRUE(ColourChoiceNamed("always", choice));
  EXPECT_EQ(choice, ColourChoice::Always);
  EXPECT_FALSE(ColourChoiceNamed("sometimes", choice));
}

struct Output {
  int status;
  std::string out;
  std::string errors;
};

// Both streams get the same terminal flag. The variables are only referred to, so they must live
// until the run is over, which a caller's temporary does.
Output RunOn(const std::vector<std::string>& args, bool terminal, const Variables& variables) {
  Surroundings surroundings;
  surroundings.outputIsTerminal = terminal;
  surroundings.errorsIsTerminal = terminal;
  surroundings.environment = From(variables);
  std::ostringstream out;
  std::ostringstream errors;
  const int status = RunQlread(args, out, errors, surroundings);
  return {status, out.str(), errors.str()};
}

std::string WithoutEscapes(std::string text) {
  // Each round cuts from an escape character up to and including the next 'm'. In "\x1b[1mgrape"
  // the escape is at 0 and the 'm' at 3, so 4 characters go. This fits colour sequences, which end
  // in 'm'.
  for (std::size_t at; (at = text.find('\x1b')) != std::string::npos;)
    text.erase(at, text.find('m', at) + 1 - at);
  return text;
}

TEST(Colour, ALookupOnATerminalIsColouredAndOtherwiseTheSame) {
  rt::DictionaryPlan plan;
  plan.title = "Words";
  plan.entries = rt::CompilerOrder({{"Vine", "a climbing plant"}, {"grape", "see {Vine}"}}, false);
  const rt::TempFile file(rt::BuildDictionary(plan));
  const Variables variables = {{"TERM", "xterm"}};
  // The capital in "Grape" is deliberate: it misses the headword, so the run also prints a
  // fallback note, and one lookup covers both streams.
  const Output plain = RunOn({file.Path(), "Grape"}, false, variables);
  const Output coloured = RunOn({file.Path(), "Grape"}, true, variables);
  EXPECT_EQ(plain.out, "grape\n  see {Vine}\n");
  // Bold is ended by 22 and underline by 24, each undoing only its own attribute instead of
  // resetting them all.
  EXPECT_EQ(coloured.out, "\x1b[1mgrape\x1b[22m\n  see \x1b[4mVine\x1b[24m\n");
  EXPECT_EQ(coloured.errors, "\x1b[33mqlread: no entry for 'Grape'; showing 'grape'\x1b[39m\n");
  // Only the error stream can be compared this way. In the output the braces around Vine give way
  // to the underline, so removing the escapes does not restore the plain text.
  EXPECT_EQ(WithoutEscapes(coloured.errors), plain.errors);
  // Never JSON, and the listings stay plain text.
  EXPECT_EQ(RunOn({"--json", file.Path(), "grape"}, true, variables).out.find('\x1b'),
            std::string::npos);
  // Even with colour forced, the listing holds no escapes, so it can be compared as plain text.
  EXPECT_EQ(RunOn({"--color=always", "--prefix", "", file.Path()}, false, variables).out,
            "Vine\ngrape\n");
  EXPECT_EQ(RunOn({"--color=always", file.Path(), "grape"}, false, variables).out, coloured.out);
  EXPECT_EQ(RunOn({"--color=sometimes", file.Path(), "grape"}, false, variables).status, 2);
}

}  // namespace
}  // namespace quillory::qlread
