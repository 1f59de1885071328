#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace brindle {

inline constexpr std::size_t kTextSize = 1024;
inline constexpr std::size_t kCheatSlots = 10;

// The value of an integer setting for which the entry gave no line.
inline constexpr std::int32_t Unset = -1;

// A NUL-terminated text field of fixed size that also keeps its length, so that writing it
// back never has to search for the terminator.
class Text {
public:
    // Only the bytes up to the terminator are ever read, so the rest is left as it is: a record
    // is set up without writing all of its kilobytes.
    Text() { bytes_[0] = '\0'; }

    void assign(std::string_view value) {
        size_ = value.size() < kTextSize ? value.size() : kTextSize - 1;
        std::memcpy(bytes_.data(), value.data(), size_);
        bytes_[size_] = '\0';
    }
    // The same for a value followed by at least kCopyBlock readable bytes, which is copied in
    // whole blocks.
    static constexpr std::size_t kCopyBlock = 32;
    void assign_padded(std::string_view value) {
        size_ = value.size() < kTextSize ? value.size() : kTextSize - 1;
        for (std::size_t i = 0; i < size_; i += kCopyBlock) {
            std::memcpy(bytes_.data() + i, value.data() + i, kCopyBlock);
        }
        bytes_[size_] = '\0';
    }
    void clear() {
        bytes_[0] = '\0';
        size_ = 0;
    }
    std::string_view view() const { return {bytes_.data(), size_}; }
    std::size_t size() const { return size_; }
    // All kTextSize bytes may be read, so that the text can be copied in whole blocks.
    const char* data() const { return bytes_.data(); }
    bool empty() const { return size_ == 0; }
    const char* c_str() const { return bytes_.data(); }

private:
    std::array<char, kTextSize> bytes_;
    std::size_t size_ = 0;
};
static_assert(kTextSize % Text::kCopyBlock == 0, "a block copy never leaves the text");

// The settings of one ROM entry; one record is reused for every entry of a run.
struct RomEntry {
    Text section;
    Text good_name;
    Text internal_name;
    std::int32_t cpu_type = Unset;
    std::int32_t smc_method = Unset;
    std::int32_t rdram_size = Unset;
    std::int32_t linking = Unset;
    std::int32_t save_type = Unset;
    std::int32_t counter_factor = Unset;
    std::int32_t large_buffer = Unset;
    std::int32_t use_tlb = Unset;
    std::int32_t reg_cache = Unset;
    std::int32_t delay_si = Unset;
    std::int32_t sp_hack = Unset;
    std::int32_t audio_signal = Unset;
    Text status;
    Text core_note;
    Text plugin_note;
    std::int32_t resolution_width = Unset;
    std::int32_t resolution_height = Unset;
    std::int32_t clear_frame = Unset;
    std::int32_t self_texture = Unset;
    std::int32_t primary_frame_buffer = Unset;
    std::int32_t emulate_clear = Unset;
    std::int32_t culling = Unset;
    std::int32_t microcode = Unset;
    std::int32_t geometry_pipeline = Unset;
    std::int32_t cheat_count = 0;
    std::array<Text, kCheatSlots> cheats;
    // Cheat lines met after all slots were full; they are dropped and reported.
    std::int32_t cheats_dropped = 0;
};

// Empties every text, sets every integer setting to Unset and frees all cheat slots.
void reset_entry(RomEntry& entry);

} // namespace brindle
