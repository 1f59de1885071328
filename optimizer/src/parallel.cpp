#include "driver.hpp"

#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace brindle::detail {
namespace {

// True when the line from `at` is one where a stretch may begin: a whole line, no longer than
// a line may be, that opens an entry whatever comes before it. Such a header discards the
// entry before it and starts the next from nothing, with the state it sets, so a thread can
// take over there knowing nothing of the bytes before.
bool opens_entry_anyway(std::string_view bytes, std::size_t at) {
    std::size_t end = at;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\0') ++end;
    if (end == bytes.size()) return false;
    // Taken with the CR of a CR LF, the line may seem one character too long, never too short.
    const std::string_view line = bytes.substr(at, end - at);
    // In an entry a commented-out key drops the line; elsewhere it would open one.
    return line.size() < kLineLimit && classify_header(line) == LineState::Entry &&
           !scan_keys(line).commented;
}

// Where the last stretch that can be cut from `bytes` ends: at the last line after the first
// that opens an entry anyway; 0 when there is none.
std::size_t last_cut(std::string_view bytes) {
    for (std::size_t at = bytes.size(); at-- > 1;) {
        if (bytes[at] != '[' || (bytes[at - 1] != '\n' && bytes[at - 1] != '\0')) continue;
        if (opens_entry_anyway(bytes, at)) return at;
    }
    return 0;
}

class Team;

// The reading of the input, shared by the threads: stretch after stretch, each thread reads
// the input for its own stretch in that stretch's turn, straight into its line buffer, until
// it can cut the stretch; the bytes after the cut wait here for the next stretch.
class Relay {
public:
    Relay(Source& input, WriteOrder& order, std::size_t stretch_bytes, std::size_t read_most)
        : input_(input), order_(order), stretch_bytes_(stretch_bytes), read_most_(read_most) {}

    std::size_t claim() { return claimed_.fetch_add(1, std::memory_order_relaxed); }

    Source& input() { return input_; }
    WriteOrder& order() { return order_; }
    Turns& turns() { return turns_; }
    std::size_t stretch_bytes() const { return stretch_bytes_; }
    void set_team(Team* team) { team_ = team; }
    // Once, at the first cut: the input is longer than one stretch.
    void first_cut();

    // In a reading turn only.
    bool over() const { return over_; }
    void end_input() { over_ = true; }
    std::string_view carried() const { return {carry_.get(), carried_}; }
    void carry(std::string_view bytes) {
        if (carry_ == nullptr) carry_ = std::make_unique_for_overwrite<char[]>(read_most_);
        std::memcpy(carry_.get(), bytes.data(), bytes.size());
        carried_ = bytes.size();
    }

private:
    Source& input_;
    WriteOrder& order_;
    std::size_t stretch_bytes_;
    std::size_t read_most_;
    std::atomic<std::size_t> claimed_{0};
    Turns turns_;
    std::unique_ptr<char[]> carry_; // set up at the first cut
    std::size_t carried_ = 0;
    bool over_ = false;
    Team* team_ = nullptr;
};

// What one thread's line reader reads: the bytes carried over from the stretch before, then
// the input, up to the cut that ends this stretch.
class StretchSource final : public Source {
public:
    explicit StretchSource(Relay& relay) : relay_(relay) {}

    // Waits for the reading turn of `stretch`; false when the input ended before it.
    bool begin(std::size_t stretch) {
        stretch_ = stretch;
        relay_.turns().wait_for(stretch);
        holding_ = true;
        if (relay_.over()) {
            pass();
            return false;
        }
        carried_ = 0;
        total_ = 0;
        ending_ = Ending::Cut;
        return true;
    }

    std::ptrdiff_t read(char* into, std::size_t capacity) override {
        if (!holding_) return ending_ == Ending::ReadFailed ? -1 : 0;
        const std::string_view carried = relay_.carried();
        if (carried_ < carried.size()) {
            const std::size_t count =
                capacity < carried.size() - carried_ ? capacity : carried.size() - carried_;
            std::memcpy(into, carried.data() + carried_, count);
            carried_ += count;
            total_ += count;
            return static_cast<std::ptrdiff_t>(count);
        }
        // Once a stretch has ended the run, the rest of the input is not needed.
        const std::ptrdiff_t got =
            relay_.order().stopped() ? 0 : relay_.input().read(into, capacity);
        if (got <= 0) {
            ending_ = got < 0 ? Ending::ReadFailed : Ending::Finish;
            relay_.end_input();
            pass();
            return got < 0 ? -1 : 0;
        }
        const auto count = static_cast<std::size_t>(got);
        total_ += count;
        if (total_ < relay_.stretch_bytes()) return got;
        // The bytes of this read before its last cut end the stretch; those after it start
        // the next one.
        const std::size_t cut = last_cut({into, count});
        if (cut == 0) return got;
        relay_.carry({into + cut, count - cut});
        relay_.first_cut();
        pass();
        return static_cast<std::ptrdiff_t>(cut);
    }

    // How the stretch ended, once read() has said so.
    Ending ending() const { return ending_; }

    // At the 1024-character stop: the run ends within this stretch, so nothing more is read.
    void stop() {
        if (!holding_) return;
        relay_.end_input();
        pass();
        ending_ = Ending::Finish;
    }

private:
    void pass() {
        holding_ = false;
        relay_.turns().pass(stretch_);
    }

    Relay& relay_;
    std::size_t stretch_ = 0;
    bool holding_ = false;
    std::size_t carried_ = 0; // bytes of the carry read
    std::size_t total_ = 0;   // bytes of this stretch read
    Ending ending_ = Ending::Cut;
};

// One thread's share: stretch after stretch, whichever comes next, until the input is over.
class Decoder {
    static constexpr std::size_t kOutputBytes = 2 * Output::kMaxReserve;

public:
    Decoder(Relay& relay, const Options& options)
        // Buffers for a stretch, so that one usually waits for its writing turn only at its
        // end, when it has nothing left to do. The output buffer has that size from the
        // start: grown during the first stretch, it was measured to slow the whole run.
        : source_(relay), driver_(source_, relay.order(), options,
                                  {relay.stretch_bytes(), kOutputBytes, kOutputBytes}),
          relay_(relay) {}

    void set_up() { driver_.set_up(); }

    void run() {
        for (;;) {
            const std::size_t stretch = relay_.claim();
            if (!source_.begin(stretch)) return;
            driver_.begin(stretch);
            const bool whole = driver_.read_lines();
            if (!whole) source_.stop();
            driver_.end(whole ? source_.ending() : Ending::Finish);
        }
    }

private:
    StretchSource source_;
    Driver driver_;
    Relay& relay_;
};

// The decoders, and the threads that run all but the first, which the calling thread runs;
// the others are set up only once the input proves longer than one stretch.
class Team {
public:
    Team(Relay& relay, const Options& options, unsigned size)
        : relay_(relay), options_(options), size_(size), first_(relay, options) {}
    ~Team() {
        for (std::thread& thread : threads_) thread.join();
    }
    Team(const Team&) = delete;
    Team& operator=(const Team&) = delete;

    void run() { first_.run(); }
    void start_helpers() {
        relay_.order().gather();
        try {
            helpers_.reserve(size_ - 1);
            threads_.reserve(size_ - 1);
            for (unsigned k = 1; k < size_; ++k) {
                Decoder* const decoder =
                    helpers_.emplace_back(std::make_unique<Decoder>(relay_, options_)).get();
                // Only for a long input, and a helper that gets no stretch still holds the
                // same memory.
                decoder->set_up();
                threads_.emplace_back([decoder] { decoder->run(); });
            }
        } catch (const std::system_error&) {
            // Fewer threads, or none: the ones running take every stretch.
        }
    }

private:
    Relay& relay_;
    const Options& options_;
    unsigned size_;
    Decoder first_; // run by the calling thread
    std::vector<std::unique_ptr<Decoder>> helpers_;
    std::vector<std::thread> threads_;
};

void Relay::first_cut() {
    if (team_ == nullptr) return;
    Team* const team = team_;
    team_ = nullptr;
    team->start_helpers();
}

} // namespace

void decode_in_stretches(Source& input, WriteOrder& order, const Options& options,
                         unsigned threads) {
    const std::size_t stretch = options.stretch_bytes < 1 ? 1 : options.stretch_bytes;
    Relay relay(input, order, stretch, LineReader::read_most(stretch));
    Team team(relay, options, threads);
    relay.set_team(&team);
    team.run();
}

} // namespace brindle::detail
