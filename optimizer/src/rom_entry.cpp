/*
 * Empties a RomEntry of its texts, settings and cheat counts, so that nothing set for one entry
 * shows in the next.
 */
#include "brindle/rom_entry.hpp"

namespace brindle {

void reset_entry(RomEntry& entry) {
    // Cheat slots at and above cheat_count are never read, so their old text may stay.
    for (Text* text : {&entry.section, &entry.good_name, &entry.internal_name, &entry.status,
                       &entry.core_note, &entry.plugin_note}) {
        text->clear();
    }
    entry.cpu_type = Unset;
    entry.smc_method = Unset;
    entry.rdram_size = Unset;
    entry.linking = Unset;
    entry.save_type = Unset;
    entry.counter_factor = Unset;
    entry.large_buffer = Unset;
    // The writer prints "Yes" for Unset here and in reg_cache, but "No" for a leftover 0.
    entry.use_tlb = Unset;
    entry.reg_cache = Unset;
    entry.delay_si = Unset;
    entry.sp_hack = Unset;
    entry.audio_signal = Unset;
    entry.resolution_width = Unset;
    entry.resolution_height = Unset;
    entry.clear_frame = Unset;
    entry.self_texture = Unset;
    entry.primary_frame_buffer = Unset;
    entry.emulate_clear = Unset;
    // A leftover 0 would make the writer add a "Culling=0" line.
    entry.culling = Unset;
    entry.microcode = Unset;
    entry.geometry_pipeline = Unset;
    // Hides the old cheat texts from the writer's loop; room_for() still counts their sizes, which
    // only enlarges the reservation.
    entry.cheat_count = 0;
    entry.cheats_dropped = 0;
}

} // namespace brindle
