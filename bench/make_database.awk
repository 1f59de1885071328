# Writes a made-up ROM settings database of about the size and shape of a real edition: a
# comment preamble, a Meta block, some 2,100 entries with varied settings, notes, cheats,
# commented-out and unknown lines, a few comment blocks, and a Rom Status block at the end.
# The same seed gives the same bytes with any awk.
#   awk -v entries=N -f bench/make_database.awk > db.rdb
function next_random() {
    # Park-Miller: every product stays below 2^53, so awk's doubles keep it exact.
    seed = (seed * 16807) % 2147483647
    return seed
}
function pick(n) { return next_random() % n }
function chance(percent) { return pick(100) < percent }
function one_of(list, n) { return list[1 + pick(n)] }
function hex32() { return sprintf("%04X%04X", pick(65536), pick(65536)) }
function title(   words, text, i) {
    words = 1 + pick(4)
    text = one_of(nouns, nnouns)
    for (i = 1; i < words; i++) text = text " " (chance(40) ? one_of(adjectives, nadj) : one_of(nouns, nnouns))
    if (chance(15)) text = text " " (2 + pick(3))
    return text
}
BEGIN {
    if (entries == "") entries = 2100
    seed = 20240601
    nnouns = split("Moss Tide Ember Rally Keeper Harbor Lantern Glacier Orchard Meadow Comet " \
        "Thistle Falcon Quarry Canyon Beacon Willow Saber Tundra Marble Circuit Racer Knight " \
        "Hollow Summit Drift Voyage Kettle Raven Sprocket Bramble Cobalt Dune Fable Garnet", nouns, " ")
    nadj = split("Super Mega Ultra Grand Little Brave Silent Crimson Golden Hidden Wild Turbo " \
        "Extreme Lost Final Cosmic Iron", adjectives, " ")
    nregions = split("(U) (E) (J) (U) (E) (G) (F) (A) (U) (M3) (E) (M5) (J) (I) (S)", regions, " ")
    nstatus = split("Compatible|Compatible|Compatible|Issues (mixed)|Issues (plugin)|" \
        "Issues (core)|Only intro/part OK|Uncertain|Needs video plugin|Unsupported", status, "|")
    nsave = split("4kbit Eeprom|16kbit Eeprom|Sram|FlashRam|First Save Type", saves, "|")
    nsmc = split("Cache|Protected Memory|Check Memory & cache|Check Memory Advance|None|" \
        "Change Memory|Check Memory", smcs, "|")
    nnotes = split("missing fog|textures flicker in the menus|slow in the last level|" \
        "needs the expansion pak|[Video] use the frame buffer option|sound crackles at times|" \
        "freezes after the intro, use the interpreter|hangs on the map screen", notes, "|")
    nunknown = split("32bit=No|Fixed Audio=1|AudioResetOnLoad=Yes|ViRefresh=1500|" \
        "Unaligned DMA=Yes|SMM-Cache=0|FuncFind=2|Sync Audio=0", unknown, "|")
    ncheat = split("Infinite Lives|Infinite Health|Max Coins|Have All Keys|Moon Jump|" \
        "Level Select|Infinite Time|Press L To Levitate|Debug Menu|Always First Place", cheats, "|")

    print "// ROM settings database: made-up games for brindle's benchmark."
    print "// Lines beyond the keys brindle knows are left as a real edition has them."
    print ""
    print "[Meta]"
    print "Author=bench generator"
    print "Version=1.6"
    print "Date=2024-06-01"
    print "Homepage=none"
    print ""
    for (e = 0; e < entries; e++) {
        if (chance(2)) {
            print "//---- " one_of(nouns, nnouns) " titles ----"
            print ""
        }
        printf "[%s-%s-C:%02X]\n", hex32(), hex32(), 65 + pick(26)
        name = title()
        region = one_of(regions, nregions)
        internal = toupper(name)
        gsub(/ /, "", internal)
        internal = substr(internal, 1, 20)
        if (chance(70)) {
            print "Good Name=" name " " region
            if (chance(97)) print "Internal Name=" internal
        } else {
            print "Internal Name=" internal
            if (chance(97)) print "Good Name=" name " " region
        }
        print "Status=" one_of(status, nstatus)
        if (chance(20)) print "Core Note=" one_of(notes, nnotes)
        if (chance(25)) print "Plugin Note=" one_of(notes, nnotes)
        if (chance(5)) print "//Status=" one_of(status, nstatus)
        if (chance(45)) print "RDRAM Size=" (chance(80) ? 8 : 4)
        if (chance(70)) print "Save Type=" one_of(saves, nsave)
        if (chance(40)) print "Counter Factor=" (1 + pick(3))
        if (chance(10)) print "CPU Type=" (chance(50) ? "Interpreter" : "Recompiler")
        if (chance(25)) print "Self-modifying code Method=" one_of(smcs, nsmc)
        if (chance(12)) print "Use TLB=No"
        if (chance(8)) print "Reg Cache=No"
        if (chance(15)) print "Linking=" (chance(70) ? "Off" : "On")
        if (chance(6)) print "Delay SI=Yes"
        if (chance(6)) print "Audio Signal=Yes"
        if (chance(3)) print "SP Hack=Yes"
        if (chance(4)) print "Use Large Buffer=Yes"
        if (chance(6)) print "Clear Frame=" (chance(50) ? 2 : 1)
        if (chance(5)) print "Self Texture=1"
        if (chance(8)) print "Primary Frame Buffer=1"
        if (chance(5)) { print "Resolution Width=320"; print "Resolution Height=240" }
        if (chance(8)) print "Culling=" (chance(60) ? 0 : 1)
        if (chance(6)) print "Emulate Clear=1"
        if (chance(4)) print "Geometry Pipeline=Internal"
        if (chance(10)) print "Microcode=" pick(6)
        if (chance(6)) print "//Plugin Note=" one_of(notes, nnotes)
        if (chance(12)) print one_of(unknown, nunknown)
        if (chance(18)) {
            n = 1 + pick(7)
            for (c = 0; c < n; c++) {
                printf "Cheat%d=\"%s\",8%07X %04X", c, one_of(cheats, ncheat), pick(268435456), pick(65536)
                if (chance(40)) printf ",8%07X %04X", pick(268435456), pick(65536)
                printf "\n"
            }
        }
        print ""
    }
    print "[Rom Status]"
    for (s = 1; s <= nstatus; s++) print status[s] "=" (s < 4 ? "Works" : "See the notes")
    print ""
}
