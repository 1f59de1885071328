/*
 * Reads a settings text in one pass, gathers the lines under an entry header in one record and
 * writes that record back with its settings in a fixed order; lines outside entries are copied.
 * The loop in optimize changes state at lines that start with a bracket or a slash, decode fills
 * the record, and write turns it into text at an empty line once both names are known. With
 * keep_unknown the next header, comment or end of input also writes it. One record serves the
 * whole run, so it must be written or discarded before a new header replaces it. Warnings are
 * gathered on the way and sorted by line last.
 */
#include "reference_model.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace brindle::reference {
namespace {

// write compares with a literal -1, so the two must stay equal. A text can give -1 as well:
// "Resolution Width=-1" then counts as not set and is not written.
constexpr int kUnset = -1;

// Numbers hold the codes that decode assigns and write turns back into text; an empty string means
// not given. A fresh Entry is the full reset between records, so a new field needs a default here.
struct Entry {
    std::string section, good_name, internal_name, status, core_note, plugin_note;
    int cpu_type = kUnset, smc_method = kUnset, rdram_size = kUnset, linking = kUnset;
    int save_type = kUnset, counter_factor = kUnset, large_buffer = kUnset, use_tlb = kUnset;
    int reg_cache = kUnset, delay_si = kUnset, sp_hack = kUnset, audio_signal = kUnset;
    int resolution_width = kUnset, resolution_height = kUnset, clear_frame = kUnset;
    int self_texture = kUnset, primary_frame_buffer = kUnset, emulate_clear = kUnset;
    int culling = kUnset, microcode = kUnset, geometry_pipeline = kUnset;
    std::vector<std::string> cheats;
    int dropped = 0;
    // Filled only with keep_unknown: lines that decode did not know or that are too long for it,
    // written unchanged after the cheats.
    std::vector<std::string> kept;
    bool opened = false; // by a header, and not written since
    long long header_line = 0;
    long long first_line = 0; // the first line the record took, 0 for none
};

bool has(std::string_view s, std::string_view w) {
    return s.find(w) != std::string_view::npos;
}

// "%d" as sscanf reads it, with out-of-range numbers counted as no number.
bool read_int(std::string_view s, int& out) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\v' ||
                            s[i] == '\f' || s[i] == '\r')) {
        ++i;
    }
    bool neg = false;
    // One sign at most is taken, so "+-5" has no digits after its sign and is refused.
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    std::string digits;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') digits += s[i++];
    if (digits.empty()) return false;
    while (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
    // Leading zeros are gone by now, so "000000000012" still reads as 12. Ten digits at most
    // always fit a long long, so stoll cannot throw and the range check below decides: -2147483648
    // passes, 2147483648 does not.
    if (digits.size() > 10) return false;
    long long v = std::stoll(digits);
    if (neg) v = -v;
    if (v < -2147483648LL || v > 2147483647LL) return false;
    out = static_cast<int>(v);
    return true;
}

// True when the line holds one of the keys (a cheat line needs an "=" after "Cheat"); what
// the line could not give goes to `warning`.
bool decode(Entry& e, const std::string& line, std::string& warning) {
    // Takes all that follows the first place the key occurs. Call it only after has() found the
    // key: otherwise npos plus the key's length wraps round to a small, wrong offset.
    const auto value = [&](std::string_view key) {
        return line.substr(line.find(key) + key.size());
    };
    // The match is exact, so "Yes " with a trailing space warns and gives 0.
    const auto yes = [&](std::string_view key) {
        const std::string v = value(key);
        if (v != "Yes" && v != "No") {
            warning = std::string("\"").append(v).append("\" is neither Yes nor No: read as No");
        }
        return v == "Yes" ? 1 : 0;
    };
    const auto number = [&](std::string_view key, int& field) {
        // On failure read_int leaves the field alone, so a value from an earlier line of the entry
        // stays. Text after the digits is ignored without a warning: "12abc" gives 12.
        if (!read_int(value(key), field)) {
            warning = std::string("\"").append(value(key)).append("\" is not a number: ignored");
        }
    };
    // Keys are looked for anywhere in the line and the first match in this chain wins, so the
    // order matters: "Core Note=Status=bad" sets the status to "bad", because "Status=" is tested
    // before "Core Note=".
    if (has(line, "Good Name=")) {
        e.good_name = value("Good Name=");
    } else if (has(line, "Internal Name=")) {
        e.internal_name = value("Internal Name=");
    } else if (has(line, "CPU Type=")) {
        e.cpu_type = has(line, "Recompiler") ? 0 : has(line, "Interpreter") ? 1 : 2;
    } else if (has(line, "Self-modifying code Method=")) {
        // The longer names that contain "Check Memory" are tested before it, or they would all
        // become 3. "Cache" does not match "Check Memory & cache", as the case differs.
        if (has(line, "None"))
            e.smc_method = 0;
        else if (has(line, "Check Memory & cache"))
            e.smc_method = 4;
        else if (has(line, "Check Memory Advance"))
            e.smc_method = 6;
        else if (has(line, "Check Memory"))
            e.smc_method = 3;
        else if (has(line, "Cache"))
            e.smc_method = 1;
        else if (has(line, "Protected Memory"))
            e.smc_method = 2;
        else if (has(line, "Change Memory"))
            e.smc_method = 5;
        else
            e.smc_method = 7;
    } else if (has(line, "RDRAM Size=")) {
        const std::string v = value("RDRAM Size=");
        // Only the first character counts: "4" and "4 MB" both give 0, while an empty value gives
        // 2.
        e.rdram_size = v.empty() ? 2 : v[0] == '4' ? 0 : v[0] == '8' ? 1 : 2;
    } else if (has(line, "Linking=")) {
        const std::string v = value("Linking=");
        e.linking = v == "Off" ? 0 : v == "On" ? 1 : 2;
    } else if (has(line, "Save Type=")) {
        if (has(line, "4kbit Eeprom"))
            e.save_type = 0;
        else if (has(line, "16kbit Eeprom"))
            e.save_type = 1;
        else if (has(line, "Sram"))
            e.save_type = 2;
        else if (has(line, "FlashRam"))
            e.save_type = 3;
        else
            e.save_type = 4;
    } else if (has(line, "Counter Factor=")) {
        const std::string v = value("Counter Factor=");
        // "Default" is stored as 0, which replaces an earlier number; write gives "Default" for
        // everything that is not above 0.
        if (v == "Default")
            e.counter_factor = 0;
        else
            number("Counter Factor=", e.counter_factor);
    } else if (has(line, "Use Large Buffer=")) {
        e.large_buffer = yes("Use Large Buffer=");
    } else if (has(line, "Use TLB=")) {
        e.use_tlb = yes("Use TLB=");
    } else if (has(line, "Reg Cache=")) {
        e.reg_cache = yes("Reg Cache=");
    } else if (has(line, "Delay SI=")) {
        e.delay_si = yes("Delay SI=");
    } else if (has(line, "SP Hack=")) {
        e.sp_hack = yes("SP Hack=");
    } else if (has(line, "Audio Signal=")) {
        e.audio_signal = yes("Audio Signal=");
    } else if (has(line, "Status=")) {
        e.status = value("Status=");
    } else if (has(line, "Core Note=")) {
        e.core_note = value("Core Note=");
    } else if (has(line, "Plugin Note=")) {
        e.plugin_note = value("Plugin Note=");
    } else if (has(line, "Resolution Width=")) {
        number("Resolution Width=", e.resolution_width);
    } else if (has(line, "Resolution Height=")) {
        number("Resolution Height=", e.resolution_height);
    } else if (has(line, "Clear Frame=")) {
        number("Clear Frame=", e.clear_frame);
    } else if (has(line, "Self Texture=")) {
        number("Self Texture=", e.self_texture);
    } else if (has(line, "Primary Frame Buffer=")) {
        number("Primary Frame Buffer=", e.primary_frame_buffer);
    } else if (has(line, "Emulate Clear=")) {
        number("Emulate Clear=", e.emulate_clear);
    } else if (has(line, "Culling=")) {
        number("Culling=", e.culling);
    } else if (has(line, "Microcode=")) {
        number("Microcode=", e.microcode);
    } else if (has(line, "Geometry Pipeline=")) {
        e.geometry_pipeline = value("Geometry Pipeline=") == "Internal" ? 1 : 0;
    } else if (has(line, "Cheat") && line.find('=', line.find("Cheat")) != std::string::npos) {
        // The number after "Cheat" is not stored, as write numbers the cheats again from 0:
        // "Cheat7=A" as the first cheat comes out as "Cheat0=A". An eleventh cheat is only
        // counted, but the line still counts as known.
        if (e.cheats.size() < 10) {
            e.cheats.push_back(line.substr(line.find('=', line.find("Cheat")) + 1));
        } else {
            ++e.dropped;
            warning = "cheat dropped: the entry already has ten";
        }
    } else {
        return false;
    }
    return true;
}

void write(std::string& o, const Entry& e) {
    const auto put = [&](const std::string& s) { o += s + "\n"; };
    // A record that no header opened has an empty section, so it starts with an empty line.
    put(e.section);
    if (!e.good_name.empty()) put("Good Name=" + e.good_name);
    if (!e.internal_name.empty()) put("Internal Name=" + e.internal_name);
    put(e.rdram_size == 0   ? "RDRAM Size=4"
        : e.rdram_size == 1 ? "RDRAM Size=8"
                            : "RDRAM Size=Default");
    if (e.counter_factor > 0)
        put("Counter Factor=" + std::to_string(e.counter_factor));
    else
        put("Counter Factor=Default");
    // The index is the code decode gave, so both lists must keep the same order. The range test
    // sends 4 and unset to "First Save Type" and keeps -1 from being used as an index.
    const char* saves[] = {"4kbit Eeprom", "16kbit Eeprom", "Sram", "FlashRam"};
    put(std::string("Save Type=") +
        (e.save_type >= 0 && e.save_type <= 3 ? saves[e.save_type] : "First Save Type"));
    put(e.cpu_type == 0   ? "CPU Type=Recompiler"
        : e.cpu_type == 1 ? "CPU Type=Interpreter"
                          : "CPU Type=Default");
    // Indexed by smc_method, in the order of decode's codes: 6 is "Check Memory Advance". Code 7
    // and unset fall outside and become "Default".
    const char* methods[] = {"None",
                             "Cache",
                             "Protected Memory",
                             "Check Memory",
                             "Check Memory & cache",
                             "Change Memory",
                             "Check Memory Advance"};
    put(std::string("Self-modifying code Method=") +
        (e.smc_method >= 0 && e.smc_method <= 6 ? methods[e.smc_method] : "Default"));
    // Unset means Yes for these two, which are always written. The Yes settings after them appear
    // only when they are 1, so No and unset look the same there.
    put(e.reg_cache == 1 || e.reg_cache == -1 ? "Reg Cache=Yes" : "Reg Cache=No");
    put(e.use_tlb == 1 || e.use_tlb == -1 ? "Use TLB=Yes" : "Use TLB=No");
    if (e.delay_si == 1) put("Delay SI=Yes");
    if (e.audio_signal == 1) put("Audio Signal=Yes");
    if (e.sp_hack == 1) put("SP Hack=Yes");
    if (e.large_buffer == 1) put("Use Large Buffer=Yes");
    put(e.linking == 0 ? "Linking=Off" : e.linking == 1 ? "Linking=On" : "Linking=Global");
    put("Status=" + (e.status.empty() ? std::string("Unknown") : e.status));
    if (!e.core_note.empty()) put("Core Note=" + e.core_note);
    if (!e.plugin_note.empty()) put("Plugin Note=" + e.plugin_note);
    // From here on, a value that fails its test leaves no line: a Clear Frame of 0 or 1 vanishes,
    // and so does a Culling of 1.
    if (e.clear_frame > 1) put("Clear Frame=" + std::to_string(e.clear_frame));
    if (e.self_texture == 1) put("Self Texture=1");
    if (e.primary_frame_buffer == 1) put("Primary Frame Buffer=1");
    if (e.resolution_width != -1) put("Resolution Width=" + std::to_string(e.resolution_width));
    if (e.resolution_height != -1) put("Resolution Height=" + std::to_string(e.resolution_height));
    if (e.culling == 0) put("Culling=0");
    if (e.emulate_clear == 1) put("Emulate Clear=1");
    if (e.geometry_pipeline == 1) put("Geometry Pipeline=Internal");
    if (e.microcode >= 0) put("Microcode=" + std::to_string(e.microcode));
    for (std::size_t i = 0; i < e.cheats.size(); ++i)
        put("Cheat" + std::to_string(i) + "=" + e.cheats[i]);
    for (const std::string& k : e.kept) put(k);
    // The empty line ends the entry, so that a later run over this output can find its end.
    put("");
}

} // namespace

Result optimize(std::string_view input, ModelOptions options) {
    Result r;
    constexpr std::string_view kMark = "// *** Optimised by Brindlewort Ver 0.03 ***";
    r.output = std::string(kMark) + "\n";
    // Matched anywhere in a line, but only inside an entry. Such a line is dropped before its
    // slash can turn the state to Comment, so the entry goes on after it.
    const char* drops[] = {"//Good Name=",
                           "//Internal Name=",
                           "//RDRAM Size=",
                           "//Counter Factor=",
                           "//Save Type=",
                           "//CPU Type=",
                           "//Self-modifying code Method=",
                           "//Reg Cache=",
                           "//Use TLB=",
                           "//Delay SI=",
                           "//Audio Signal=",
                           "//SP Hack=",
                           "//Use Large Buffer=",
                           "//Linking=",
                           "//Status=",
                           "//Core Note=",
                           "//Plugin Note=",
                           "//Clear Frame=",
                           "//Self Texture=",
                           "//Primary Frame Buffer=",
                           "//Resolution Width=",
                           "//Resolution Height=",
                           "//Culling=",
                           "//Emulate Clear=",
                           "//Geometry Pipeline=",
                           "//Microcode="};
    // Only Entry_ gathers lines into the record; in all the other states lines are copied.
    enum { Entry_, Meta, Micro, Status, Comment, Preamble } state = Preamble;
    const bool keep = options.keep_unknown;
    int headers = 0;
    long long number = 0; // of the line at hand
    long long written = 0, not_written = 0, dropped_lines = 0;
    bool copied_empty_last = false;
    std::vector<std::pair<long long, std::string>> warnings;
    // The counts depend on how the text begins: the two tested openings count as not written, a
    // quote marks a value warning that is not counted, and the rest count as dropped lines. New
    // messages must keep to this.
    const auto warn = [&](long long at, const std::string& text) {
        warnings.emplace_back(at, text);
        if (text.starts_with("entry not written") || text.starts_with("lines after")) {
            ++not_written;
        } else if (!text.starts_with("\"")) {
            ++dropped_lines;
        }
    };
    Entry e;
    std::size_t pos = 0;
    const auto write_out = [&] {
        // headers has already been raised for this entry, so the one under the first header is
        // listed as 2.
        r.console += std::to_string(headers + 1) + ":" + e.good_name + "\n";
        if (e.dropped > 0) {
            r.console += "  " + std::to_string(e.dropped) + " cheat lines past the tenth dropped\n";
        }
        write(r.output, e);
        ++written;
        copied_empty_last = false;
        // The state stays Entry_, so lines after the empty line go into a record without a header,
        // which is written too if it gets both names.
        e = Entry{};
    };
    const auto complete = [&] { return !e.good_name.empty() && !e.internal_name.empty(); };
    const auto finish = [&] {
        if (complete()) write_out();
    };
    // Where the run leaves an entry: written if a header opened it, else only when complete.
    const auto leave = [&] {
        if (e.opened || complete()) write_out();
    };
    // The record is emptied without being written.
    const auto discard = [&] {
        // Only warns; the caller replaces the record. A record just written is fresh, with neither
        // mark set, so it gives no warning here.
        if (e.opened) {
            const bool good = !e.good_name.empty(), internal = !e.internal_name.empty();
            warn(e.header_line, good && internal ? "entry not written: no empty line ended it"
                                : good           ? "entry not written: no Internal Name"
                                : internal
                                    ? "entry not written: no Good Name"
                                    : "entry not written: no Good Name and no Internal Name");
        } else if (e.first_line != 0) {
            warn(e.first_line, "lines after the entry's empty line not written");
        }
    };
    const auto copy = [&](const std::string& line) {
        r.output += line + "\n";
        copied_empty_last = line.empty();
    };
    for (;;) {
        // The line reader, one character at a time; CRs before a line end belong to it.
        std::string line;
        int result = 0;
        for (;;) {
            if (pos >= input.size()) {
                result = -1;
                break;
            }
            const char c = input[pos++];
            if (c == '\r') {
                // Looks past a whole run of CRs: "ab\r\r\n" gives "ab", while in "a\rb" the CR
                // stays as a character of the line. CRs at the end of the input are removed, but
                // the line counts as having no end.
                std::size_t after = pos;
                while (after < input.size() && input[after] == '\r') ++after;
                if (after == input.size()) {
                    pos = after;
                    result = -1;
                    break;
                }
                if (input[after] == '\n' || input[after] == '\0') {
                    pos = after + 1;
                    break;
                }
            } else if (c == '\n' || c == '\0') {
                break;
            }
            line += c;
            // Tested before the line end is seen, so without keep_unknown 1023 characters is the
            // longest line taken and one of exactly 1024 stops the run.
            if (line.size() == 1024 && !keep) {
                result = 1;
                break;
            }
        }
        ++number;
        if (result == 1) {
            warn(number, "line of 1024 characters or more: the run ends here");
            break;
        }
        if (result == -1) {
            // Nothing followed the last line end, so this is no line and needs no warning.
            if (line.empty()) break;
            if (!keep) {
                warn(number, "last line has no line end: left out");
                break;
            }
        }
        // The output already begins with the mark; copying it from the input would repeat it on
        // every run.
        if (number == 1 && line == kMark) {
            if (result == -1) break;
            continue;
        }
        // Only reached with keep_unknown. A long line that starts with a bracket opens no entry,
        // since the header test is skipped.
        const bool long_line = line.size() >= 1024;
        if (long_line) {
            // Taken whole, and nothing but a kept or a copied line.
            if (state == Entry_) {
                if (e.first_line == 0) e.first_line = number;
                e.kept.push_back(line);
            } else {
                copy(line);
            }
            if (result == -1) break;
            continue;
        }

        if (state == Entry_) {
            bool dropped = false;
            for (const char* d : drops) dropped = dropped || has(line, d);
            if (dropped) {
                warn(number, "line dropped: commented-out setting");
                if (result == -1) break;
                continue;
            }
            // Must come before the state changes and the header branch replaces the record; it
            // also puts the entry ahead of the comment or section that follows it.
            if (keep && !line.empty() && (line[0] == '[' || line[0] == '/')) leave();
        }
        if (!line.empty() && line[0] == '[') {
            // The words may stand anywhere in the header, so an entry whose header contains "Meta"
            // is copied as a section instead.
            if (has(line, "Meta"))
                state = Meta;
            else if (has(line, "Microcode Identifiers"))
                state = Micro;
            else if (has(line, "Rom Status"))
                state = Status;
            else {
                state = Entry_;
                // Called while the old record is still there, as the warning needs its names and
                // its line. Without keep_unknown, an entry cut off by a comment or another section
                // waits until here or the end of the input.
                discard();
                e = Entry{};
                e.opened = true;
                e.header_line = number;
                ++headers;
            }
        } else if (!line.empty() && line[0] == '/') {
            state = Comment;
        }
        if (state != Entry_) {
            copy(line);
        } else if (line.empty()) {
            // Without both names the record stays open and later lines still add to it. Empty
            // lines here are not copied, so several between entries shrink to the one that write
            // adds.
            finish();
        } else if (line[0] == '[') {
            e.section = line;
        } else {
            std::string warning;
            const bool known = decode(e, line, warning);
            if (!warning.empty()) warn(number, warning);
            if (known || keep) {
                if (e.first_line == 0) e.first_line = number;
            }
            if (!known && keep) {
                e.kept.push_back(line);
            } else if (!known) {
                warn(number, line.find_first_not_of(" \t\r") == std::string::npos
                                 ? "line dropped: only white space, the entry goes on"
                                 : "line dropped: no known setting");
            }
        }
        if (result == -1) break;
    }
    // An entry at the end needs no empty line after it: it is written here if it has both names,
    // or with keep_unknown if a header opened it. What is left then gets its warning from discard.
    if (keep)
        leave();
    else
        finish();
    discard();
    // The output ends with an extra empty line unless the last thing added was a copied empty
    // line, so empty input gives the mark and one empty line.
    if (!copied_empty_last) r.output += "\n";
    // By line, and on one line in the order met: a sort that keeps ties as they stand.
    std::vector<std::size_t> order(warnings.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return warnings[a].first != warnings[b].first ? warnings[a].first < warnings[b].first
                                                      : a < b;
    });
    for (const std::size_t i : order) {
        r.warnings.append("in:").append(std::to_string(warnings[i].first)).append(": ");
        r.warnings.append(warnings[i].second).append("\n");
    }
    r.warnings += "brindle: " + std::to_string(written) + " entries written, " +
                  std::to_string(not_written) + " not written, " + std::to_string(dropped_lines) +
                  " lines dropped\n";
    return r;
}

} // namespace brindle::reference
