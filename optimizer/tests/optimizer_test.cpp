/*
 * Runs optimize over databases held in memory and compares its status, output, console text and
 * warnings with what is expected. The run helpers wrap the source and the sinks and hand back a
 * RunResult, while canonical and kept_entry build the expected text of an entry, so the tables of
 * small cases state little more than what differs. Random databases from fixed seeds go through
 * both optimize and reference::optimize, and the two must agree byte for byte. The tests with
 * several threads, small stretches or a read error part way hold each run to the result of one
 * thread or of the model.
 */
#include "brindle/optimizer.hpp"

#include "failing_source.hpp"
#include "reference_model.hpp"

#include "n64tools/thread_crew.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace brindle {
namespace {

// The helpers fill this by position, so the order of the fields must match their return lines.
// Three of the four are plain strings, and two of them swapped would still compile.
struct RunResult {
    Status status;
    std::string output;
    std::string console;
    std::string warnings;
};

// A run with its warnings, of an input named "in", or without them.
RunResult run_with(std::string_view input, Options options, std::size_t chunk = 1 << 20,
                   bool warn = true) {
    MemorySource source(input, chunk);
    StringSink output;
    StringSink console;
    StringSink warnings;
    // `options` is this function's own copy, so the pointer to the local sink does not reach the
    // caller's Options and dangle there. With `warn` false nothing is collected and the warnings
    // handed back are empty.
    if (warn) options.warnings = &warnings;
    // Set last, so it replaces whatever name the caller's options hold; the expected warnings
    // start with it, as in "in:4: line dropped".
    options.input_name = "in";
    const Status status = optimize(source, output, console, options);
    return {status, output.text, console.text, warnings.text};
}

// Sets the line end itself, so the expected texts, written with "\n", hold whatever the default of
// Options is. A test that wants another line end has to pass the chunk size too, since that
// parameter comes first.
RunResult run(std::string_view input, std::size_t chunk = 1 << 20,
              std::string_view line_end = "\n") {
    return run_with(input, {.line_end = line_end}, chunk);
}

RunResult run_keeping(std::string_view input) {
    return run_with(input, {.keep_unknown = true});
}

RunResult run_keeping_warned(const std::string& input) {
    return run_with(input, {.keep_unknown = true});
}

// The line an output starts with. An input that already starts with it does not get it twice,
// which is what lets an output be run again unchanged; further down the input it is copied like
// any other line.
constexpr std::string_view kFirst = "// *** Optimised by Brindlewort Ver 0.03 ***\n";

// The whole text of an entry that sets nothing but its two names: the other settings follow at
// their defaults in the fixed order of the output. `section` brings its own brackets. The text
// ends in two line ends, the second being the empty line that closes the entry, so a case can add
// cheats by inserting at size() - 1.
std::string canonical(std::string_view section, std::string_view good, std::string_view internal) {
    return std::string(section) + "\nGood Name=" + std::string(good) +
           "\nInternal Name=" + std::string(internal) +
           "\nRDRAM Size=Default\nCounter Factor=Default\nSave Type=First Save Type\n"
           "CPU Type=Default\nSelf-modifying code Method=Default\nReg Cache=Yes\nUse TLB=Yes\n"
           "Linking=Global\nStatus=Unknown\n\n";
}

// The numbers on the console count entry headers and start from 1 before the first: [Meta] is a
// block and does not count, [One] is 2, [Two] is 3 and [Three] is 4. [Two] has no internal name,
// so it is not written, but it uses up its number and the console goes from 2 to 4. The two empty
// lines after [One] write it once, and [Three] is written by the end of the input alone.
TEST(Optimizer, WorkedExample) {
    const RunResult r = run("// notes\n\n[Meta]\nx=1\n\n"
                            "[One]\nGood Name=Alpha\n//Status=Old\nInternal Name=ALPHA\n\n\n"
                            "[Two]\nGood Name=Beta\n"
                            "[Three]\nGood Name=Gamma\nInternal Name=GAMMA\n");
    EXPECT_EQ(r.status, Status::Ok);
    EXPECT_EQ(r.console, "2:Alpha\n4:Gamma\n");
    EXPECT_EQ(r.output, std::string(kFirst) + "// notes\n\n[Meta]\nx=1\n\n" +
                            canonical("[One]", "Alpha", "ALPHA") +
                            canonical("[Three]", "Gamma", "GAMMA") + "\n");
}

// One input with what a run must make of it. The output is held without its first line because the
// tests put kFirst in front of each case.
struct FlowCase {
    const char* name;
    std::string input;
    std::string output; // after the first line
    std::string console;
};

// Cases for a run that drops unknown lines. An entry is written at an empty line or at the end of
// the input, if it has both names by then; a header that comes first discards it. A comment or a
// block header does neither: the lines from there on are copied at once, and the pending entry
// comes out after them, so its place in the output can be later than in the input.
std::vector<FlowCase> flow_cases() {
    // The entry that most cases expect. The "\n" they add after it is the empty line that ends the
    // whole output, apart from the one that closes the entry; an empty line copied last from the
    // input serves as that final line instead.
    const std::string ab = canonical("[E]", "A", "B");
    // A worked case is the one with cheats: twelve are given, Cheat0 to Cheat9 go in before the
    // closing empty line, and the console counts 12 - 10 = 2 dropped. In the case of the long
    // line, 1024 characters are enough to end the run: the entry before it is complete and is
    // written, and the Status after it is not read.
    return {
        {"empty input", "", "\n", ""},
        {"unterminated only line", "[E]", "\n", ""},
        {"preamble copied", "x=1\n\nGood Name=A\n", "x=1\n\nGood Name=A\n\n", ""},
        {"entry at end of input", "[E]\nGood Name=A\nInternal Name=B\n", ab + "\n", "2:A\n"},
        {"unterminated last line left out", "[E]\nGood Name=A\nInternal Name=B", "\n", ""},
        {"two empty lines write once", "[E]\nGood Name=A\nInternal Name=B\n\n\n", ab + "\n",
         "2:A\n"},
        {"open entry keeps collecting after an empty line",
         "[E]\nGood Name=A\n\nInternal Name=B\n\n", ab + "\n", "2:A\n"},
        {"next header discards", "[X]\nGood Name=Q\n[E]\nGood Name=A\nInternal Name=B\n\n",
         ab + "\n", "3:A\n"},
        {"spaces are not an empty line", "[E]\nGood Name=A\nInternal Name=B\n  \n", ab + "\n",
         "2:A\n"},
        {"comment inside an entry leaves it pending",
         "[E]\nGood Name=A\nInternal Name=B\n// Cheat0=1\nStatus=x\n\n",
         "// Cheat0=1\nStatus=x\n\n" + ab + "\n", "2:A\n"},
        {"meta block after an entry leaves it pending",
         "[E]\nGood Name=A\nInternal Name=B\n[Meta]\nk=v\n\n", "[Meta]\nk=v\n\n" + ab + "\n",
         "2:A\n"},
        {"commented header inside an entry is dropped",
         "[E]\nGood Name=A\n[F //Status=x]\nInternal Name=B\n\n", ab + "\n", "2:A\n"},
        {"commented keys mean nothing outside entries", "//Good Name=x\n[Rom Status]\n//Status=y\n",
         "//Good Name=x\n[Rom Status]\n//Status=y\n\n", ""},
        {"block words are case-sensitive and found anywhere",
         "[meta]\nGood Name=A\nInternal Name=B\n\n[X] Microcode Identifiers\nq\n",
         canonical("[meta]", "A", "B") + "[X] Microcode Identifiers\nq\n\n", "2:A\n"},
        {"Meta wins over the other block words", "[Rom Status Meta]\nGood Name=A\n",
         "[Rom Status Meta]\nGood Name=A\n\n", ""},
        {"a too long line ends the run",
         "[E]\nGood Name=A\nInternal Name=B\n" + std::string(1024, 'x') + "\nStatus=late\n\n",
         ab + "\n", "2:A\n"},
        {"own first line is not copied again", std::string(kFirst) + "\n", "\n", ""},
        {"the first line only", "x\n" + std::string(kFirst), "x\n" + std::string(kFirst) + "\n",
         ""},
        {"an empty line copied last is the closing one", "x\n\n[Meta]\n\n", "x\n\n[Meta]\n\n", ""},
        {"an entry written last keeps its closing line",
         "x\n\n[E]\nGood Name=A\nInternal Name=B\n\n", "x\n\n" + ab + "\n", "2:A\n"},
        {"a line left out is not written", "x\n\n[Meta]", "x\n\n", ""},
        {"CRs before a line end belong to it",
         "a\r\r\n[E]\r\r\nGood Name=A\r\r\nInternal Name=B\r\nReg Cache=Yes\r\r\r\n\r\r\n",
         "a\n" + ab + "\n", "2:A\n"},
        {"a counter factor below -1 is the default",
         "[E]\nGood Name=A\nInternal Name=B\nCounter Factor=-7\n\n", ab + "\n", "2:A\n"},
        {"eleven and twelve cheats",
         "[E]\nGood Name=A\nInternal Name=B\nCheat0=0\nCheat1=1\nCheat2=2\nCheat3=3\nCheat4=4\n"
         "Cheat5=5\nCheat6=6\nCheat7=7\nCheat8=8\nCheat9=9\nCheat10=10\nCheat11=11\n\n",
         canonical("[E]", "A", "B")
                 .insert(ab.size() - 1, "Cheat0=0\nCheat1=1\nCheat2=2\nCheat3=3\nCheat4=4\n"
                                        "Cheat5=5\nCheat6=6\nCheat7=7\nCheat8=8\nCheat9=9\n") +
             "\n",
         "2:A\n  2 cheat lines past the tenth dropped\n"},
    };
}

TEST(Optimizer, LineFlow) {
    for (const FlowCase& c : flow_cases()) {
        // Names the case in a failure message. The checks below are EXPECT, so one bad case does
        // not hide the ones after it.
        SCOPED_TRACE(c.name);
        const RunResult r = run(c.input);
        EXPECT_EQ(r.status, Status::Ok);
        EXPECT_EQ(r.output, std::string(kFirst) + c.output);
        EXPECT_EQ(r.console, c.console);
    }
}

TEST(Optimizer, LineEndOfTheOutputIsConfigurable) {
    // The input ends its lines in CR LF as well, so a CR left on a copied line would show up as CR
    // CR LF in the output.
    const RunResult r = run("a\r\n[E]\r\nGood Name=A\r\nInternal Name=B\r\n", 1 << 20, "\r\n");
    std::string want = std::string(kFirst) + "a\n" + canonical("[E]", "A", "B") + "\n";
    std::string crlf;
    // Turns each "\n" of the expected text into CR LF, the first line and the closing empty line
    // included. The console is checked below with a plain "\n": the option changes the output
    // alone.
    for (const char c : want) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(r.output, crlf);
    EXPECT_EQ(r.console, "2:A\n");
}

// An entry as a run that keeps unknown lines writes it: no line for a name it lacks, and `tail`
// (its cheats and kept lines) just before the empty line that closes it.
std::string kept_entry(std::string_view section, std::string_view good, std::string_view internal,
                       std::string_view tail = "") {
    // An empty `section` still gives a line of its own, an empty one; that is how a record no
    // header opened is written. With both names and no tail the text is the same as canonical
    // gives.
    std::string text = std::string(section) + "\n";
    if (!good.empty()) text += "Good Name=" + std::string(good) + "\n";
    if (!internal.empty()) text += "Internal Name=" + std::string(internal) + "\n";
    return text +
           "RDRAM Size=Default\nCounter Factor=Default\nSave Type=First Save Type\n"
           "CPU Type=Default\nSelf-modifying code Method=Default\nReg Cache=Yes\nUse TLB=Yes\n"
           "Linking=Global\nStatus=Unknown\n" +
           std::string(tail) + "\n";
}

// Cases for a run that keeps unknown lines. Here an entry that lacks a name is written too, at the
// next header, comment, block or end of input, and neither a line of 5000 characters nor a last
// line without a line end stops the reading. Commented-out settings and known keys with unusable
// values are still left out.
std::vector<FlowCase> keep_cases() {
    const std::string ab = canonical("[E]", "A", "B");
    std::string ten_cheats;
    std::string ten_cheats_out;
    for (int i = 0; i < 10; ++i) {
        // The input numbers its cheats from 5 and the output from 0, which shows that the number
        // in the key is not kept: Cheat5=0 must come out as Cheat0=0, and Cheat14=9 as Cheat9=9.
        // These ten fill the entry, so the Cheat99 that the case adds is the one dropped and
        // counted.
        ten_cheats += "Cheat" + std::to_string(i + 5) + "=" + std::to_string(i) + "\n";
        ten_cheats_out += "Cheat" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    }
    // In the case of a record no header opened, [E] is written at its empty line, and x=1 and Good
    // Name=C then gather without a header. That record has no internal name, so [F] discards it.
    // After [F] is written, G and H make a complete record, which comes out before the comment
    // with an empty header line and the number 3, since no new header raised the count.
    return {
        {"empty input", "", "\n", ""},
        {"unknown lines kept after the cheats, in input order",
         "[E]\n32bit=Yes\nGood Name=A\nCheat7=x\nInternal Name=B\nFixed Audio=0\n   \n\n",
         kept_entry("[E]", "A", "B", "Cheat0=x\n32bit=Yes\nFixed Audio=0\n   \n") + "\n", "2:A\n"},
        {"Cheat without an = after it is kept",
         "[E]\nGood Name=A\nInternal Name=B\nCheat note\nx=Cheat\n\n",
         kept_entry("[E]", "A", "B", "Cheat note\nx=Cheat\n") + "\n", "2:A\n"},
        {"known keys with unusable values are not kept",
         "[E]\nGood Name=A\nInternal Name=B\nCounter Factor=x\nRDRAM Size=\n\n", ab + "\n",
         "2:A\n"},
        {"commented-out settings are still dropped",
         "[E]\nGood Name=A\nInternal Name=B\n//Status=old\n32bit=Yes //Core Note=x\n\n", ab + "\n",
         "2:A\n"},
        {"the eleventh cheat is dropped and counted, not kept",
         "[E]\nGood Name=A\nInternal Name=B\n" + ten_cheats + "Cheat99=late\n\n",
         kept_entry("[E]", "A", "B", ten_cheats_out) + "\n",
         "2:A\n  1 cheat lines past the tenth dropped\n"},
        {"an entry without an internal name is written at the next header",
         "[E]\nGood Name=A\n\n[F]\nGood Name=C\nInternal Name=D\n\n",
         kept_entry("[E]", "A", "") + canonical("[F]", "C", "D") + "\n", "2:A\n3:C\n"},
        {"an entry without either name is written at the end", "[E]\nViRefresh=1500\n",
         kept_entry("[E]", "", "", "ViRefresh=1500\n") + "\n", "2:\n"},
        {"a complete entry that a header follows", "[E]\nGood Name=A\nInternal Name=B\n[F]\n",
         ab + kept_entry("[F]", "", "") + "\n", "2:A\n3:\n"},
        {"a pending entry collects kept lines over an empty line",
         "[E]\nGood Name=A\nx=1\n\ny=2\nInternal Name=B\n\n",
         kept_entry("[E]", "A", "B", "x=1\ny=2\n") + "\n", "2:A\n"},
        {"an entry left at a comment line is written in its place",
         "[E]\nGood Name=A\nx=1\n// note\ny=2\n",
         kept_entry("[E]", "A", "", "x=1\n") + "// note\ny=2\n\n", "2:A\n"},
        {"an entry left at a copied block", "[E]\nInternal Name=B\n[Rom Status]\nk=v\n",
         kept_entry("[E]", "", "B") + "[Rom Status]\nk=v\n\n", "2:\n"},
        {"a commented-out header does not leave the entry",
         "[E]\nGood Name=A\n[F //Status=x]\nx=1\n", kept_entry("[E]", "A", "", "x=1\n") + "\n",
         "2:A\n"},
        {"a record no header opened is written only when complete",
         "[E]\nGood Name=A\nInternal Name=B\n\nx=1\nGood Name=C\n[F]\nGood Name=D\n"
         "Internal Name=E\n\nGood Name=G\nInternal Name=H\n// c\n",
         ab + canonical("[F]", "D", "E") + kept_entry("", "G", "H") + "// c\n\n",
         "2:A\n3:D\n3:G\n"},
        {"a line of 5000 characters is kept in an entry",
         "[E]\nGood Name=A\nx=1\n" + std::string(5000, 'L') + "\ny=2\n",
         kept_entry("[E]", "A", "", "x=1\n" + std::string(5000, 'L') + "\ny=2\n") + "\n", "2:A\n"},
        {"a line of 5000 characters is copied outside one",
         "x\n[" + std::string(5000, 'L') + "\n/" + std::string(5000, 'M') + "\n[E]\n//Status=x",
         "x\n[" + std::string(5000, 'L') + "\n/" + std::string(5000, 'M') + "\n" +
             kept_entry("[E]", "", "") + "\n",
         "2:\n"},
        {"a line of 5000 characters is neither header nor setting",
         "[E]\nGood Name=A\nInternal Name=B\n[" + std::string(5000, 'M') +
             " Good Name=C //Status=x\n\n",
         kept_entry("[E]", "A", "B", "[" + std::string(5000, 'M') + " Good Name=C //Status=x\n") +
             "\n",
         "2:A\n"},
        {"a last line without a line end is read", "[E]\nGood Name=A\nx=1\r\r",
         kept_entry("[E]", "A", "", "x=1\n") + "\n", "2:A\n"},
        {"a last line without a line end outside an entry", "x\ny", "x\ny\n\n", ""},
    };
}

TEST(Optimizer, KeepUnknown) {
    for (const FlowCase& c : keep_cases()) {
        SCOPED_TRACE(c.name);
        const RunResult r = run_keeping(c.input);
        EXPECT_EQ(r.status, Status::Ok);
        EXPECT_EQ(r.output, std::string(kFirst) + c.output);
        EXPECT_EQ(r.console, c.console);
    }
}

// The expected warnings in two parts: the lines about the input, each with the number of the line
// it speaks of, and the summary, to which the test adds "brindle: " and the line end.
struct WarningCase {
    const char* name;
    std::string input;
    std::string warnings; // before the summary
    std::string summary;  // its three numbers
};

// One small database for each warning, with what a run says of it.
std::vector<WarningCase> warning_cases() {
    const std::string e = "[E]\nGood Name=A\nInternal Name=B\n";
    std::string ten;
    for (int i = 0; i < 10; ++i) ten += "Cheat" + std::to_string(i) + "=1\n";
    return {
        {"nothing to say", e + "\n", "", "1 entries written, 0 not written, 0 lines dropped"},
        {"no internal name", "[E]\nGood Name=A\n\n[F]\n",
         "in:1: entry not written: no Internal Name\n"
         "in:4: entry not written: no Good Name and no Internal Name\n",
         "0 entries written, 2 not written, 0 lines dropped"},
        {"no good name, left pending at a block", "x\n[E]\nInternal Name=B\n[Meta]\ny\n",
         "in:2: entry not written: no Good Name\n",
         "0 entries written, 1 not written, 0 lines dropped"},
        {"a line of spaces does not end an entry",
         e + "  \t\n[F]\nGood Name=C\nInternal Name=D\n\n",
         "in:1: entry not written: no empty line ended it\n"
         "in:4: line dropped: only white space, the entry goes on\n",
         "1 entries written, 1 not written, 1 lines dropped"},
        {"lines after the entry's empty line", e + "\nx=1\nDelay SI=1\nStatus=y\n[F]\n\n",
         "in:5: line dropped: no known setting\n"
         "in:6: \"1\" is neither Yes nor No: read as No\n"
         "in:6: lines after the entry's empty line not written\n"
         "in:8: entry not written: no Good Name and no Internal Name\n",
         "1 entries written, 2 not written, 1 lines dropped"},
        {"settings dropped and misread",
         e + "32bit=Yes\nCheat\nVT\v\n//Status=old\nAudio Signal=yes\nCounter Factor=x\n"
             "Microcode=99999999999\nCounter Factor=Default\nUse TLB=No\n\n",
         "in:4: line dropped: no known setting\nin:5: line dropped: no known setting\n"
         "in:6: line dropped: no known setting\nin:7: line dropped: commented-out setting\n"
         "in:8: \"yes\" is neither Yes nor No: read as No\n"
         "in:9: \"x\" is not a number: ignored\n"
         "in:10: \"99999999999\" is not a number: ignored\n",
         "1 entries written, 0 not written, 4 lines dropped"},
        {"cheats past ten", e + ten + "Cheat10=2\nCheat11=3\n\n",
         "in:14: cheat dropped: the entry already has ten\n"
         "in:15: cheat dropped: the entry already has ten\n",
         "1 entries written, 0 not written, 2 lines dropped"},
        {"a line that ends the run",
         e + "x\r\n" + std::string(1, '\0') + std::string(1024, 'L') + "\n" + e + "\n",
         "in:4: line dropped: no known setting\n"
         "in:6: line of 1024 characters or more: the run ends here\n",
         "1 entries written, 0 not written, 2 lines dropped"},
        {"a last line without a line end", "[E]\nGood Name=A\n\r\nStatus=x",
         "in:1: entry not written: no Internal Name\nin:4: last line has no line end: left out\n",
         "0 entries written, 1 not written, 1 lines dropped"},
        {"CRs alone at the end are no line", e + "\n\r\r", "",
         "1 entries written, 0 not written, 0 lines dropped"},
        {"the first line of an output", std::string(kFirst) + "\n" + e + "\n", "",
         "1 entries written, 0 not written, 0 lines dropped"},
    };
}

TEST(Optimizer, Warnings) {
    for (const WarningCase& c : warning_cases()) {
        SCOPED_TRACE(c.name);
        // The options are left at their defaults; run_with adds the sink and the name. The summary
        // is the last line, also where there is nothing else to say.
        EXPECT_EQ(run_with(c.input, {}).warnings, c.warnings + "brindle: " + c.summary + "\n");
    }
}

// What still applies when everything is kept.
TEST(Optimizer, WarningsWhenKeepingUnknownLines) {
    const RunResult r = run_keeping_warned(
        "[E]\nGood Name=A\nInternal Name=C\n//Status=x\nx=1\nReg Cache=On\n\nGood Name=B\ny\n"
        "[F]\n" +
        std::string(2000, 'L') + "\nz");
    EXPECT_EQ(r.warnings, "in:4: line dropped: commented-out setting\n"
                          "in:6: \"On\" is neither Yes nor No: read as No\n"
                          "in:8: lines after the entry's empty line not written\n"
                          "brindle: 2 entries written, 1 not written, 1 lines dropped\n");
}

TEST(Optimizer, NoWarningsWithoutTheSink) {
    // The unknown line is dropped and the entry has no names, so there would be things to warn of;
    // without a sink for them they must not turn up on the console instead.
    MemorySource source("[E]\nx\n");
    StringSink output;
    StringSink console;
    EXPECT_EQ(optimize(source, output, console, {}), Status::Ok);
    EXPECT_EQ(console.text, "");
}

TEST(Optimizer, KeptLinesTakeTheLineEndOfTheOutput) {
    // The CR inside "x\rb" belongs to the line and must survive, while the CR before the line end
    // is part of that line end and is replaced with it.
    const RunResult r =
        run_with("[E]\r\nGood Name=A\r\nx\rb\r\n", {.line_end = "\r\n", .keep_unknown = true});
    std::string crlf;
    for (const char c : std::string(kFirst) + kept_entry("[E]", "A", "", "x\rb\n") + "\n") {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    EXPECT_EQ(r.output, crlf);
}

// Databases built from pieces that meet every rule: headers of each kind, commented keys,
// every key with good and bad values, cheats, odd line ends and over-long lines.
std::string random_database(std::mt19937& rng) {
    // Static, so the lists are built once for the thousands of calls.
    static const std::vector<std::string> pieces = {
        "[Game]",
        "[Meta]",
        "[x Meta]",
        "[Microcode Identifiers]",
        "[Rom Status]",
        "[meta]",
        "// comment",
        "/",
        "//Status=Old",
        "//Good Name=No",
        "[G //Culling=0]",
        "x //Cheat1=2",
        "Good Name=Alpha ",
        "Good Name=",
        "Internal Name=ALPHA",
        "Internal Name=B",
        "Status=Good Name=Embedded",
        "CPU Type=Recompiler",
        "CPU Type=Interpreter",
        "CPU Type=x",
        "Self-modifying code Method=Check Memory & cache",
        "Self-modifying code Method=Cache",
        "Self-modifying code Method=Check Memory Advance",
        "Self-modifying code Method=None",
        "Self-modifying code Method=Protected Memory",
        "Self-modifying code Method=Change Memory",
        "Self-modifying code Method=Default",
        "RDRAM Size=4",
        "RDRAM Size=8",
        "RDRAM Size=x",
        "RDRAM Size=",
        "Linking=Off",
        "Linking=On",
        "Linking=On ",
        "Save Type=Sram",
        "Save Type=FlashRam",
        "Save Type=4kbit Eeprom",
        "Save Type=16kbit Eeprom",
        "Save Type=First Save Type",
        "Counter Factor=Default",
        "Counter Factor=3",
        "Counter Factor=-7",
        "Counter Factor=0",
        "Counter Factor=x",
        "Use Large Buffer=Yes",
        "Use TLB=Yes",
        "Use TLB=No",
        "Reg Cache=No",
        "Reg Cache=Yes",
        "Delay SI=Yes",
        "SP Hack=Yes",
        "Audio Signal=Yes",
        "Audio Signal=yes",
        "Status=Compatible",
        "Status=",
        "Core Note=slow",
        "Plugin Note=fog",
        "Resolution Width=320",
        "Resolution Height=-1",
        "Resolution Height=0",
        "Clear Frame=2",
        "Clear Frame=1",
        "Self Texture=1",
        "Primary Frame Buffer=1",
        "Emulate Clear=1",
        "Culling=0",
        "Culling=1",
        "Microcode=0",
        "Microcode=-3",
        "Microcode=99999999999",
        "Microcode=-2147483648",
        "Microcode=2147483648",
        "Geometry Pipeline=Internal",
        "Geometry Pipeline=internal",
        "Cheat0=8000 0001",
        "Cheat3=",
        "Cheat",
        "Cheat x=a=b",
        "Use TLB=Yes Reg Cache=No",
        "unknown=1",
        "   ",
        "\t",
        "=",
        "a\rb",
        "Status=\xff\x80",
        "32bit=Yes",
        "SMM-Cache=0",
        "Cheat note",
        "x=Cheat",
    };
    // "\n" stands three times in seven, so that most lines end in a way that ends them. A lone
    // "\r" does not, and joins its piece to the next one. The NUL needs the count constructor:
    // from the literal "\0" the string would be empty.
    static const std::vector<std::string> ends = {"\n", "\n",    "\n", "\r\n", std::string(1, '\0'),
                                                  "\r", "\r\r\n"};
    std::string db;
    // Zero lines is a valid draw, so the empty database is tested too.
    const int lines = std::uniform_int_distribution<int>(0, 60)(rng);
    for (int i = 0; i < lines; ++i) {
        // Of a hundred picks, 15 give an empty line, 1 an over-long line, 14 several pieces joined
        // and the other 70 a single piece.
        const int pick = std::uniform_int_distribution<int>(0, 99)(rng);
        if (pick < 15) {
            // Adds nothing, so the line end below makes an empty line, which is what writes a
            // complete entry and closes it.
            db += "";
        } else if (pick == 15) {
            // The lengths lie on both sides of the limit: a line of 1023 characters is still read,
            // and one of 1024 ends a run that does not keep unknown lines.
            db += std::string(std::uniform_int_distribution<int>(1020, 1026)(rng), 'L');
        } else if (pick < 30) {
            // Several keys on one line, some commented out, to test which one wins.
            const char* joins[] = {"", " ", "//", "///", "=", "[", "Cheat"};
            const int parts = std::uniform_int_distribution<int>(2, 4)(rng);
            for (int p = 0; p < parts; ++p) {
                // The joining text comes before the first piece as well, so a whole line can start
                // with "//" or "[". The two draws are separate statements, which fixes their order
                // and so the database a seed gives.
                db += joins[std::uniform_int_distribution<std::size_t>(0, 6)(rng)];
                db += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
            }
        } else {
            db += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
        }
        db += ends[std::uniform_int_distribution<std::size_t>(0, ends.size() - 1)(rng)];
    }
    // One database in four ends in a line without a line end, which is left out or, when unknown
    // lines are kept, read.
    if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) db += "Status=tail";
    return db;
}

TEST(Optimizer, AgreesWithThePlainModel) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keeping unknown lines" : "classic");
        // Made anew for each mode, so both modes see the same databases, and a failure comes back
        // at the same number in the next run.
        std::mt19937 rng(20261222);
        for (int i = 0; i < 3000; ++i) {
            const std::string db = random_database(rng);
            // Drawn in each round though only the odd ones use it, so the generator moves on
            // alike. The even rounds offer the input in reads of up to 1 MiB, the odd ones in
            // reads of 1 to 64 bytes, which cut lines, keys and CR LF pairs in two.
            const std::size_t chunk = std::uniform_int_distribution<std::size_t>(1, 64)(rng);
            const RunResult r = run_with(db, {.keep_unknown = keep}, i % 2 ? chunk : 1 << 20);
            // Warnings change nothing else, so a run without them gives the same.
            const RunResult unwarned =
                run_with(db, {.keep_unknown = keep}, i % 2 ? chunk : 1 << 20, false);
            // ASSERT ends the test at the first difference; with EXPECT one fault could print
            // thousands of failures. The number of the database is what is needed to find the
            // input again.
            ASSERT_EQ(unwarned.output, r.output) << "database " << i;
            ASSERT_EQ(unwarned.console, r.console) << "database " << i;
            const reference::Result want = reference::optimize(db, {.keep_unknown = keep});
            ASSERT_EQ(r.output, want.output) << "database " << i;
            ASSERT_EQ(r.console, want.console) << "database " << i;
            ASSERT_EQ(r.warnings, want.warnings) << "database " << i;
        }
    }
}

// Run on its own output, with the same options, the model gives the same bytes, unless that
// output holds a line too long to read back; and so does the real one.
TEST(Optimizer, OwnOutputIsAFixedPoint) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keeping unknown lines" : "classic");
        std::mt19937 rng(20261225);
        int tried = 0;
        for (int i = 0; i < 3000; ++i) {
            const std::string db = random_database(rng);
            const std::string once = reference::optimize(db, {.keep_unknown = keep}).output;
            // Only the mode that drops unknown lines skips here: 1024 characters end its run, so
            // such an output could not be read back whole. The other mode reads lines of any
            // length tried here.
            if (!keep && once.find(std::string(1024, 'L')) != std::string::npos) continue;
            ++tried;
            // The model goes first, so a failure tells whether the format itself is not stable or
            // optimize alone departs from it.
            ASSERT_EQ(reference::optimize(once, {.keep_unknown = keep}).output, once)
                << "database " << i;
            ASSERT_EQ(run_with(once, {.keep_unknown = keep}).output, once) << "database " << i;
        }
        // Guards against a test that passes because it skipped nearly everything: more than 2000
        // of the 3000 databases must have been compared.
        EXPECT_GT(tried, 2000);
    }
}

// Stretches of a few dozen bytes cut the generated databases at many of their headers, so the
// decoders side by side must give what one thread gives.
TEST(Optimizer, StretchesDecodedSideBySideAgreeWithThePlainModel) {
    // Threads lent to run after run: the test's thousands of runs start them once.
    n64tools::ThreadCrew crew;
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keeping unknown lines" : "classic");
        std::mt19937 rng(20261223);
        for (int i = 0; i < 1500; ++i) {
            const std::string db = random_database(rng);
            // Two, three and four threads in turn. The crew is passed as a pointer and used by all
            // the runs, so it is declared outside the loops and outlives them.
            const Options options{.threads = 2 + static_cast<unsigned>(i % 3),
                                  .chunk_bytes =
                                      std::uniform_int_distribution<std::size_t>(16, 400)(rng),
                                  .keep_unknown = keep,
                                  .crew = &crew};
            const std::size_t chunk = std::uniform_int_distribution<std::size_t>(1, 64)(rng);
            // Every fourth run without warnings, whose output must not differ.
            const bool warn = i % 4 != 0;
            const RunResult r = run_with(db, options, i % 2 ? chunk : 1 << 20, warn);
            const reference::Result want = reference::optimize(db, {.keep_unknown = keep});
            ASSERT_EQ(r.status, Status::Ok) << "database " << i;
            ASSERT_EQ(r.output, want.output) << "database " << i;
            ASSERT_EQ(r.console, want.console) << "database " << i;
            // Without a sink r.warnings is empty and could not match the model's.
            if (warn) {
                ASSERT_EQ(r.warnings, want.warnings) << "database " << i;
            }
        }
    }
}

// A database of a few hundred kilobytes fills the buffers many times over, on one thread and
// with the default stretches on several.
TEST(Optimizer, LargeDatabaseAgreesWithThePlainModel) {
    std::mt19937 rng(20261224);
    std::string db;
    while (db.size() < 600000) {
        std::string part = random_database(rng);
        // Without its over-long lines, which would end the run early.
        for (std::size_t at = 0; (at = part.find(std::string(1020, 'L'))) != std::string::npos;) {
            // Takes 1020 characters at a time, so a run of 1026 leaves 6, too short to match
            // again. Each pass shortens the part, so the loop ends.
            part.erase(at, 1020);
        }
        // The line end finishes a part that stops in the middle of a line; otherwise its last line
        // would run into the first of the next part.
        db += part + "\n";
    }
    const reference::Result want = reference::optimize(db);
    // Had the run ended early, both outputs would be short and their agreement would prove little,
    // so the expected output must be more than half the size of the input.
    ASSERT_GT(want.output.size(), db.size() / 2);
    for (const unsigned threads : {1U, 3U}) {
        SCOPED_TRACE(threads);
        // Reads of at most 100003 bytes take at least six to bring in the 600000 or more, so the
        // input does not arrive whole. The stretch size is left at its default, unlike in the
        // tests with small stretches.
        const RunResult r = run_with(db, {.threads = threads}, 100003, false);
        ASSERT_EQ(r.status, Status::Ok);
        ASSERT_EQ(r.output, want.output);
        ASSERT_EQ(r.console, want.console);
    }
}

using test_support::FailingSource;

// Like run_with, but the input ends in a read error where the other source reports its end. It
// sets no sink for warnings, so that field is empty and the callers do not compare it.
RunResult run_failing(std::string_view input, const Options& options, std::size_t chunk) {
    FailingSource source(input, chunk);
    StringSink output;
    StringSink console;
    const Status status = optimize(source, output, console, options);
    return {status, output.text, console.text, {}};
}

// Lines near which a stretch could wrongly begin: each input is decoded with stretch sizes up to
// its length, read in pieces of that size so that each piece may end a stretch, on two to four
// threads, and must give what one thread gives.
TEST(Optimizer, StretchesBeginOnlyWhereNothingBeforeMatters) {
    using namespace std::string_literals;
    // Has no empty line at its end, so the entry is still pending when the text of a case follows
    // it. That is the state a stretch beginning too early would lose.
    const std::string entry = "[E]\nGood Name=A\nInternal Name=B\n";
    // The long headers lie on either side of the limit: "[" with 1100 characters and "]" makes
    // 1102, too long, while "[" with 1022 makes 1023, which still opens an entry even without its
    // "]". The case with NULs is a string literal with the `s` suffix, which keeps its full
    // length; taken as a C string it would stop at the first NUL.
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"an over-long header ends the run and the entry before it is written",
         entry + "[" + std::string(1100, 'h') + "]\nStatus=late\n\n"},
        {"a header of 1023 characters opens an entry",
         entry + "[" + std::string(1022, 'h') + "\nGood Name=C\nInternal Name=D\n\n"},
        {"a header with a commented key is dropped inside an entry",
         entry + "[F //Status=x]\nStatus=y\n\n[G]\nGood Name=C\nInternal Name=D\n\n"},
        {"a header with a commented key opens an entry after a comment",
         "// c\n[F //Status=x]\nGood Name=C\nInternal Name=D\n\n" + entry + "\n"},
        {"block headers leave the entry pending",
         entry + "[Meta]\nx=1\n[Rom Status]\ny\n[X Microcode Identifiers]\n\n" + entry},
        {"the last header has no line end", entry + "\n" + entry + "[Z]"},
        {"CR LF and NUL line ends",
         "[E]\r\nGood Name=A\r\nInternal Name=B\r\n\0[F]\0Good Name=C\0Internal Name=D\0\0"s},
        {"a lone CR does not end a line", entry + "x\r[F]\nStatus=s\n\n" + entry},
        {"a header split by CR CR LF", entry + "[F]\r\r\nGood Name=C\nInternal Name=D\n\n"},
    };
    // Threads lent to run after run: the test's thousands of runs start them once.
    n64tools::ThreadCrew crew;
    for (const bool keep : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (keep ? ", keeping unknown lines" : ""));
            const Options one{.threads = 1, .keep_unknown = keep};
            // The result all the threaded runs below must match. It is first checked against the
            // model, so the threads are not merely held to a mistake of the single one.
            const RunResult alone = run_with(c.input, one);
            const reference::Result model = reference::optimize(c.input, {.keep_unknown = keep});
            ASSERT_EQ(alone.output, model.output);
            ASSERT_EQ(alone.console, model.console);
            // The same for an input that breaks off: one thread, with the whole input offered in a
            // single read before the error. What is written before the error must not depend on
            // the size of the reads or on the threads.
            const RunResult failing = run_failing(c.input, one, c.input.size());
            // Every size up to a few lines, then a sample, keeps the many thread starts few.
            for (std::size_t stretch = 1; stretch <= c.input.size();
                 stretch += stretch < 80 ? 1 : 13) {
                for (const unsigned threads : {2U, 3U, 4U}) {
                    SCOPED_TRACE("stretch " + std::to_string(stretch) + ", threads " +
                                 std::to_string(threads));
                    const Options options{.threads = threads,
                                          .chunk_bytes = stretch,
                                          .keep_unknown = keep,
                                          .crew = &crew};
                    const RunResult r = run_with(c.input, options, stretch);
                    ASSERT_EQ(r.status, Status::Ok);
                    ASSERT_EQ(r.output, alone.output);
                    // The console numbers entries from the start of the input, so a stretch that
                    // begins further on must still come out with the count of all the headers
                    // before it. The line numbers in the warnings below are held to the same.
                    ASSERT_EQ(r.console, alone.console);
                    ASSERT_EQ(r.warnings, alone.warnings);
                    // The same stretch with a read error after the last byte: the threads must
                    // report the error and write just as much as one thread does, no more and no
                    // less.
                    const RunResult f = run_failing(c.input, options, stretch);
                    ASSERT_EQ(f.status, failing.status);
                    ASSERT_EQ(f.output, failing.output);
                    ASSERT_EQ(f.console, failing.console);
                }
            }
        }
    }
}

// Gives its text in one read and fails on the next. Should the buffer be smaller than the text,
// the rest is lost, so the test relies on a buffer that holds all of it.
class BrokenSource final : public Source {
public:
    std::ptrdiff_t read(char* into, std::size_t capacity) override {
        if (calls_++ > 0) return -1;
        const std::string_view text = "[E]\nGood Name=A\nInternal Name=B\n\n[F]\nGood Name=C\n";
        const std::size_t n = text.size() < capacity ? text.size() : capacity;
        text.copy(into, n);
        return static_cast<std::ptrdiff_t>(n);
    }

private:
    int calls_ = 0;
};

TEST(Optimizer, ReadErrorIsReportedAndNothingIsFinished) {
    BrokenSource source;
    StringSink output;
    StringSink console;
    EXPECT_EQ(optimize(source, output, console), Status::ReadFailed);
    // [E] was closed by its empty line before the error, so it is in the output. The empty line
    // that ends a finished output is missing here, which shows that a failed run is not closed as
    // if the input had ended.
    EXPECT_EQ(output.text, std::string(kFirst) + canonical("[E]", "A", "B"));
}

// Refuses the very first write, so a run cannot get anything out before it meets the failure.
class FullSink final : public Sink {
public:
    bool write(const char*, std::size_t) override { return false; }
};

TEST(Optimizer, WriteErrorIsReported) {
    MemorySource source("[E]\nGood Name=A\nInternal Name=B\n\n");
    FullSink output;
    StringSink console;
    // Only the output fails, while the console takes what it is given, so the status can come from
    // the output alone. The input is valid and would otherwise give Status::Ok.
    EXPECT_EQ(optimize(source, output, console), Status::WriteFailed);
}

} // namespace
} // namespace brindle
