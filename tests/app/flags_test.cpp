// The command-line reader that the runner and the window share, on a small table of its own, and
// the runner's usage as the table writes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/sim/flags.h"
#include "app/sim/sim.h"

namespace {

// The setters of the table below write here. names collects each accepted value in the order
// given, so a repeated --name adds to the list and replaces nothing.
struct Picked {
    bool quiet = false;
    std::vector<std::string> names;
};

// Refuses in two ways, since the reader words them differently. With error filled in, that text is
// reported as it stands. With error left empty, as for an empty value, the reader builds the
// message from the table's "a name" and the value: --name needs a name, got "".
bool TakeName(Picked& p, const std::string& v, std::string& error) {
    if (v == "taken") {
        error = "the name taken is taken";
        return false;
    }
    if (v.empty()) return false;
    p.names.push_back(v);
    return true;
}

// The three rows differ so that each column shows in the usage. --quiet has no value name and so
// takes no value. The first flag at the end of --name puts "..." after it in the synopsis, and the
// second one at the end of --other starts a new line there. --other also has no help text.
constexpr sim::CommandFlag<Picked> kTable[] = {
    {"--quiet", "", "",
     [](Picked& p, const std::string&, std::string&) {
         p.quiet = true;
         return true;
     },
     "say nothing"},
    {"--name", "NAME", "a name", TakeName, "a name for it, said\nonce", true, false},
    {"--other",
     "X",
     "anything",
     [](Picked&, const std::string&, std::string&) { return true; },
     {},
     false,
     true},
};

struct Read {
    bool done;
    Picked picked;
    sim::CommandLine line;
};

// Takes the list by value because it puts the program's name in front. The list ends with the
// call, but the literals it points to do not.
Read ReadArgs(std::vector<const char*> args, sim::CommandLineRules rules = {}) {
    // The reader skips the first argument, as in main's argv; without this line the first real
    // argument would be lost.
    args.insert(args.begin(), "prog");
    Read r{};
    r.done = sim::ReadCommandLine<Picked>(static_cast<int>(args.size()), args.data(), kTable, rules,
                                          r.picked, r.line);
    return r;
}

TEST(CommandLineTest, EachBadArgumentIsTheFirstOneNamedInItsOwnWords) {
    struct Case {
        std::vector<const char*> args;
        const char* error;  // empty: read through
    };
    // Two rows hold two faults each, an unknown argument and then a --name with no value, and
    // expect only the earlier one. TakeName would accept the tab in "a\tb"; the default rules are
    // what refuse it.
    const Case cases[] = {
        {{"--name", "a", "--quiet", "--name", "b"}, ""},
        {{"--name"}, "--name is missing its value: a name"},
        // A forgotten value does not swallow the next flag, nor a request for help.
        {{"--name", "--quiet"}, "--name is missing its value: a name"},
        {{"--name", "-h"}, "--name is missing its value: a name"},
        {{"--name", ""}, "--name needs a name, got \"\""},
        {{"--name", "taken"}, "the name taken is taken"},
        {{"--name", "a\tb"},
         "--name needs a name, got \"a\\x09b\", which holds a control character"},
        {{"--bogus\x1b", "--name"}, "unknown argument \"--bogus\\x1B\""},
        {{"--name", "ok", "--loud", "--name"}, "unknown argument \"--loud\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const Read r = ReadArgs(c.args);
        // An empty expected text means the reading must finish, any other that it must stop.
        EXPECT_EQ(r.done, *c.error == 0);
        EXPECT_EQ(r.line.error, c.error);
        EXPECT_FALSE(r.line.help);
    }
    // The first row again, this time for what the setters stored and in which order.
    const Read both = ReadArgs({"--name", "a", "--quiet", "--name", "b"});
    EXPECT_TRUE(both.picked.quiet);
    EXPECT_EQ(both.picked.names, (std::vector<std::string>{"a", "b"}));
}

TEST(CommandLineTest, HelpStopsTheReadingUnlessTheRestGoesOnToAnotherTable) {
    for (const char* help : {"--help", "-h"}) {
        // --bogus would be an error if it were reached, so the empty error shows that reading
        // ended at the help flag. As done is false here too, a caller has to look at help to tell
        // this from a bad argument.
        const Read r = ReadArgs({"--quiet", help, "--bogus"});
        EXPECT_FALSE(r.done);
        EXPECT_TRUE(r.line.help);
        EXPECT_EQ(r.line.error, "");
    }
    // Passed on, in their order, with the values of the table's own flags taken out; values are
    // then taken as typed.
    const Read r = ReadArgs({"--seed", "3", "--name", "a\nb", "--help", "-h", "--quiet", "x"},
                            {.refuseControlCharacters = false, .passOnTheRest = true});
    // Of the nine arguments, --name with its value and --quiet are used up, which leaves five. The
    // 3 is passed on by itself, since this table does not know that it belongs to --seed.
    EXPECT_TRUE(r.done);
    EXPECT_FALSE(r.line.help);
    EXPECT_TRUE(r.picked.quiet);
    EXPECT_EQ(r.picked.names, (std::vector<std::string>{"a\nb"}));
    ASSERT_EQ(r.line.rest.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(r.line.rest.begin(), r.line.rest.end()),
              (std::vector<std::string>{"--seed", "3", "--help", "-h", "x"}));
    // The table's own errors still end the reading.
    EXPECT_EQ(ReadArgs({"--x", "--name"}, {.passOnTheRest = true}).line.error,
              "--name is missing its value: a name");
}

TEST(CommandLineTest, TheUsageComesFromTheTable) {
    // Later lines are indented to the first bracket: "usage: prog " is 12 characters wide, and the
    // runner's longer name below makes it 21.
    EXPECT_EQ(sim::Synopsis<Picked>("prog", kTable),
              "usage: prog [--quiet] [--name NAME]...\n"
              "            [--other X]\n");
    // Help starts at column 22, and a newline inside it continues at the same column. A flag
    // without help ends after its value name, with no trailing spaces.
    EXPECT_EQ(sim::FlagList<Picked>(kTable),
              "  --quiet             say nothing\n"
              "  --name NAME         a name for it, said\n"
              "                      once\n"
              "  --other X\n");
    // The runner's, as its users know it.
    EXPECT_EQ(sim::Usage(),
              "usage: ironcover-sim [--scene NAME] [--seconds S] [--real-seconds R] [--step DT]\n"
              "                     [--input FILE] [--record FILE] [--bot] [--store FILE]\n"
              "                     [--set KEY=INT]... [--seed N]\n"
              "                     [--trace FILE|-] [--stats FILE|-] [--dump-store]\n"
              "                     [--watch TARGET.FIELD]... [--screen WxH] [--assets DIR]\n"
              "                     [--clock YYYY-MM-DD] [--device LEVEL:MODEL:MEMORY_MB]\n"
              "                     [--ads fill|nofill|fail|noreward]\n"
              "                     [--analytics available|unavailable]\n");
}

}  // namespace
