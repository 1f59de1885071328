#include "brindle/rom_entry.hpp"

namespace brindle {

void reset_entry(RomEntry& entry) {
    // Cheat slots at and above cheat_count are never read, so their old text may stay.
    for (Text* text : {&entry.section, &entry.good_name, &entry.internal_name, &entry.status,
                       &entry.core_note, &entry.plugin_note}) {
        text->clear();
    }
    for (std::int32_t* value : {&entry.cpu_type,
                                &entry.smc_method,
                                &entry.rdram_size,
                                &entry.linking,
                                &entry.save_type,
                                &entry.counter_factor,
                                &entry.large_buffer,
                                &entry.use_tlb,
                                &entry.reg_cache,
                                &entry.delay_si,
                                &entry.sp_hack,
                                &entry.audio_signal,
                                &entry.resolution_width,
                                &entry.resolution_height,
                                &entry.clear_frame,
                                &entry.self_texture,
                                &entry.primary_frame_buffer,
                                &entry.emulate_clear,
                                &entry.culling,
                                &entry.microcode,
                                &entry.geometry_pipeline}) {
        *value = Unset;
    }
    entry.cheat_count = 0;
    entry.cheats_dropped = 0;
}

} // namespace brindle
