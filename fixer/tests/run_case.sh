#!/bin/sh
# Runs one whole-program case of romfix in a scratch folder of generated images and checks its
# standard output, standard error and exit status byte for byte, what it wrote (read back by
# hdrpeek) and that every file it had no business with is as it was: same bytes, inode and time.
#
#   run_case.sh CASE
#
# Environment: ROMFIX, HDRPEEK, MKIMAGE (the programs), EMULATOR (what runs them in a cross
# build, empty otherwise), LAUNCHER (put before romfix: valgrind, say), PYTHON (which reads and
# writes zips), WORK (the case's folder).
set -u
case_name=$1
tests_dir=$(cd "$(dirname "$0")" && pwd)
run_native() { [ -z "${EMULATOR:-}" ]; }
rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK" || exit 2
failures=0

fail() {
    echo "FAIL [$case_name]: $*" >&2
    failures=$((failures + 1))
}

# make NAME CASE ORDER: an image case of the generator in one stored order (or raw), as NAME.
make() {
    mkdir -p -- "$(dirname -- "$1")"
    # shellcheck disable=SC2086 # the emulator is words or none
    $EMULATOR "$MKIMAGE" "$2" "$3" "$1" || { echo "cannot make $1" >&2; exit 2; }
}

# romfix ARGS...: runs romfix with standard input at its end, keeping what it printed.
romfix() {
    status=0
    # shellcheck disable=SC2086 # the launcher and the emulator are words or none
    ${LAUNCHER:-} $EMULATOR "$ROMFIX" "$@" >"$WORK.stdout" 2>"$WORK.stderr" </dev/null ||
        status=$?
}

# hdrpeek ARGS...: the report of an image, kept in $report.
hdrpeek() {
    # shellcheck disable=SC2086
    report=$($EMULATOR "$HDRPEEK" "$@" </dev/null)
}

expect_status() {
    [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
}

# expect_stdout / expect_stderr: the expected text on standard input, compared byte for byte.
expect_output() {
    cat >"$WORK.want"
    if ! cmp -s "$WORK.want" "$1"; then
        fail "$2 differs (- expected, + printed):"
        diff -u "$WORK.want" "$1" >&2
    fi
}
expect_stdout() { expect_output "$WORK.stdout" "standard output"; }
expect_stderr() { expect_output "$WORK.stderr" "standard error"; }

# The bytes, inode, time, mode and name of every file, to tell an untouched tree from another.
listing() {
    find . -type f -o -type l | LC_ALL=C sort | while read -r file; do
        printf '%s %s %s\n' "$(stat -c '%n %i %y %a' "$file")" \
            "$(sha256sum <"$file" | cut -c1-64)"
    done
}
snapshot() { listing >"$WORK.before"; }
expect_untouched() {
    listing >"$WORK.after"
    if ! cmp -s "$WORK.before" "$WORK.after"; then
        fail "files changed (- before, + after):"
        diff -u "$WORK.before" "$WORK.after" >&2
    fi
}

expect_no_temporary() {
    left=$(find . -name '.*.romfix-*')
    [ -z "$left" ] || fail "temporary files left: $left"
}

expect_missing() {
    for file; do [ ! -e "$file" ] || fail "$file exists"; done
}

# expect_format FILE FORMAT: hdrpeek reads FILE in FORMAT (the Rom Format line's text).
expect_format() {
    hdrpeek -- "$1"
    printf '%s\n' "$report" | grep -qxF "Rom Format    : $2" || fail "$1 is not $2: $report"
}

# expect_same_header A B: hdrpeek reports the same header for both, byte order aside.
expect_same_header() {
    hdrpeek -- "$1"
    first=$(printf '%s\n' "$report" | sed '1,3d')
    hdrpeek -- "$2"
    second=$(printf '%s\n' "$report" | sed '1,3d')
    [ "$first" = "$second" ] || fail "$1 and $2 differ: $first / $second"
}

expect_checksum_ok() {
    for file; do
        hdrpeek --verify -- "$file"
        printf '%s\n' "$report" | grep -qxF "Checksum      : OK" || fail "$file: $report"
    done
}

expect_mode() {
    mode=$(stat -c %a "$1")
    [ "$mode" = "$2" ] || fail "$1 has mode $mode, expected $2"
}

# expect_torrentzip ZIP IMAGE MEMBER: ZIP holds the loose IMAGE alone as MEMBER, by the
# TorrentZip rules, field by field and byte for byte as a second writer makes it.
expect_torrentzip() {
    "$PYTHON" "$tests_dir/torrentzip_check.py" "$@" || fail "$1 is not the TorrentZip of $2"
}

# make_zip ZIP KIND NAME=FILE...: a zip that Python's zipfile writes, deflated at its own level;
# KIND "descriptor" puts each member's sizes in a data descriptor after it, "folder" adds a
# folder entry first.
make_zip() {
    "$PYTHON" - "$@" <<'EOF'
import sys, zipfile
path, kind, members = sys.argv[1], sys.argv[2], sys.argv[3:]
class Stream:  # a file that cannot seek, so that zipfile writes data descriptors
    def __init__(self, f): self.f, self.at = f, 0
    def write(self, b): self.at += len(b); return self.f.write(b)
    def tell(self): return self.at
    def flush(self): self.f.flush()
with open(path, "wb") as f:
    with zipfile.ZipFile(Stream(f) if kind == "descriptor" else f, "w",
                         zipfile.ZIP_DEFLATED) as z:
        if kind == "folder":
            z.writestr(zipfile.ZipInfo("saves/"), b"")
        for member in members:
            name, file = member.split("=", 1)
            with open(file, "rb") as image:
                z.writestr(name, image.read())
EOF
}

# A folder of images in every order, with files that are no images among them.
collection() {
    make roms/a.z64 sample z64
    make roms/b.v64 sample v64
    make roms/sub/c.n64 sample n64
    printf 'not an image\n' >roms/notes.txt
    make roms/sub/save.eep halves_exchanged raw
}

case_folder_to_z64() {
    collection
    romfix -t z64 roms
    expect_status 0
    expect_stdout <<'EOF'
roms/a.z64: unchanged
roms/b.v64 -> roms/b.z64
roms/sub/c.n64 -> roms/sub/c.z64
EOF
    expect_stderr </dev/null
    expect_format roms/b.z64 "Big Endian [A B C D]"
    expect_format roms/sub/c.z64 "Big Endian [A B C D]"
    expect_same_header roms/b.v64 roms/b.z64
    expect_same_header roms/sub/c.n64 roms/sub/c.z64
    cmp -s roms/a.z64 roms/b.z64 || fail "b.z64 is not the image a.z64 holds"
    expect_no_temporary
}

case_dry_run() {
    collection
    snapshot
    romfix --dry-run -t z64 roms
    expect_status 0
    expect_stdout <<'EOF'
roms/a.z64: unchanged
roms/b.v64 -> roms/b.z64
roms/sub/c.n64 -> roms/sub/c.z64
EOF
    expect_stderr </dev/null
    expect_untouched
}

# Every order to every order through -o, the images themselves untouched; an odd length too.
case_every_order() {
    make a.z64 good z64
    make b.v64 good v64
    make c.n64 good n64
    mkdir cuts
    # shellcheck disable=SC2086
    $EMULATOR "$MKIMAGE" cuts v64 4095 4095 cuts >/dev/null
    # shellcheck disable=SC2086
    $EMULATOR "$MKIMAGE" cuts n64 4093 4093 cuts >/dev/null
    snapshot
    for order in z64 v64 n64; do
        mkdir "out_$order"
        romfix -t "$order" -o "out_$order" a.z64 b.v64 c.n64 cuts/cut_4095.v64 cuts/cut_4093.n64
        expect_status 0
        expect_stdout <<EOF
a.z64 -> out_$order/a.$order
b.v64 -> out_$order/b.$order
c.n64 -> out_$order/c.$order
cuts/cut_4095.v64 -> out_$order/cut_4095.$order
cuts/cut_4093.n64 -> out_$order/cut_4093.$order
EOF
        # One image in three orders gives one new image in each.
        cmp -s "out_$order/a.$order" "out_$order/b.$order" || fail "$order: b differs from a"
        cmp -s "out_$order/a.$order" "out_$order/c.$order" || fail "$order: c differs from a"
    done
    cmp -s a.z64 out_z64/a.z64 || fail "a.z64 changed on its way to z64"
    cmp -s b.v64 out_v64/b.v64 || fail "b.v64 changed on its way to v64"
    cmp -s c.n64 out_n64/c.n64 || fail "c.n64 changed on its way to n64"
    expect_same_header a.z64 out_v64/a.v64
    expect_same_header a.z64 out_n64/a.n64
    # The odd tails come back as they were, whatever order they went through.
    mkdir back
    romfix -t v64 -o back out_n64/cut_4095.n64
    cmp -s cuts/cut_4095.v64 back/cut_4095.v64 || fail "cut_4095.v64 did not come back whole"
    romfix -t n64 -o back out_z64/cut_4093.z64
    cmp -s cuts/cut_4093.n64 back/cut_4093.n64 || fail "cut_4093.n64 did not come back whole"
    listing | grep -v '^\./out_\|^\./back/' >"$WORK.after"
    grep -v '^\./out_\|^\./back/' "$WORK.before" | cmp -s - "$WORK.after" ||
        fail "the images changed"
    expect_no_temporary
}

case_checksum_and_refusals() {
    make bad.n64 bad n64
    make good.z64 good z64
    make short.z64 one_short z64
    make unknown.v64 unknown_codes v64
    make notrom.bin halves_exchanged raw
    make taken.v64 good v64
    make taken.z64 sample z64
    make self.z64 bad z64
    mkdir folder.z64
    snapshot
    romfix -c -t z64 short.z64 unknown.v64 missing.z64 notrom.bin taken.v64 self.z64 good.z64 \
        folder.z64
    expect_status 1
    expect_stdout <<'EOF'
good.z64: unchanged
EOF
    expect_stderr <<'EOF'
romfix: short.z64: shorter than 1052672 bytes
romfix: unknown.v64: unknown boot chip, checksum not fixed
romfix: missing.z64: not found
romfix: notrom.bin: not a N64 ROM
romfix: taken.v64: exists (use --force)
romfix: self.z64: is the image itself (use -i)
EOF
    expect_untouched
    # Written, the fixed image passes hdrpeek's check.
    romfix -c -t v64 bad.n64
    expect_status 0
    expect_stdout <<'EOF'
bad.n64 -> bad.v64
EOF
    expect_checksum_ok bad.v64
    expect_format bad.v64 "Doctor V64 (Middle Endian) [B A D C]"
    expect_no_temporary
}

# Every chip whose checksum is known, in every order and the 5101 in its long range too, is
# fixed so that hdrpeek's check passes, and one with a checked word equal to the running value
# t2 gets exactly the words of the tests' plain implementation; a chip without one and an image
# shorter than its chip checks are refused, each with its own line, and left alone.
case_every_chip() {
    fixed=""
    for chip in 6101 7102 6102 6103 6105 6106 5101 5101_long; do
        for order in z64 v64 n64; do
            make "chip_$chip.$order" "chip_${chip}_changed" "$order"
            make "equal_$chip.$order" "chip_${chip}_equal_changed" "$order"
            make "want/equal_$chip.$order" "chip_${chip}_equal" "$order"
            fixed="$fixed chip_$chip.$order equal_$chip.$order"
        done
    done
    make no_checksum.v64 chip_8303 v64
    make dd.n64 chip_8501 n64
    make long_short.z64 chip_5101_long_short z64
    make short.n64 chip_5101_short n64
    mkdir out
    snapshot
    # shellcheck disable=SC2086 # the names hold no spaces
    romfix -c -o out $fixed no_checksum.v64 dd.n64 long_short.z64 short.n64
    expect_status 1
    for image in $fixed; do printf '%s -> out/%s\n' "$image" "$image"; done | expect_stdout
    expect_stderr <<'EOF'
romfix: no_checksum.v64: no known checksum for CIC-NUS-8303
romfix: dd.n64: no known checksum for CIC-NUS-8501
romfix: long_short.z64: shorter than 4190208 bytes
romfix: short.n64: shorter than 1052672 bytes
EOF
    for image in $fixed; do expect_checksum_ok "out/$image"; done
    for image in want/*; do
        cmp -s "$image" "out/${image#want/}" || fail "out/${image#want/} has other words"
    done
    expect_missing out/no_checksum.v64 out/dd.n64 out/long_short.z64 out/short.n64
    listing | grep -v '^\./out/' >"$WORK.after"
    grep -v '^\./out/' "$WORK.before" | cmp -s - "$WORK.after" || fail "the images changed"
    expect_no_temporary
}

case_force() {
    make taken.v64 good v64
    make taken.z64 sample z64
    chmod 600 taken.z64
    romfix --force -t z64 taken.v64
    expect_status 0
    expect_stdout <<'EOF'
taken.v64 -> taken.z64
EOF
    expect_format taken.z64 "Big Endian [A B C D]"
    expect_same_header taken.v64 taken.z64
    # A file that replaces another is a new file, with the mode that new files get.
    if run_native; then expect_mode taken.z64 "$(umask_mode)"; fi
    expect_no_temporary
}

umask_mode() {
    printf '%o\n' $((0666 & ~$(umask)))
}

case_in_place_same_path() {
    make bad.z64 bad z64
    chmod 640 bad.z64
    romfix -i -c bad.z64
    expect_status 0
    expect_stdout <<'EOF'
bad.z64 -> bad.z64
EOF
    expect_checksum_ok bad.z64
    # In place over its own name, the image keeps its mode.
    if run_native; then expect_mode bad.z64 640; fi
    # Another spelling of the same path is the image too, and stays.
    make again.z64 bad z64
    romfix -c -o . again.z64
    expect_status 1
    expect_stderr <<'EOF'
romfix: again.z64: is the image itself (use -i)
EOF
    romfix -i -c -o ./ again.z64
    expect_status 0
    expect_stdout <<'EOF'
again.z64 -> ./again.z64
EOF
    expect_checksum_ok again.z64
    expect_no_temporary
}

case_in_place_new_path() {
    make good.v64 good v64
    make keep.n64 good n64
    mkdir out
    romfix -i -t z64 good.v64
    expect_status 0
    expect_stdout <<'EOF'
good.v64 -> good.z64
EOF
    expect_missing good.v64
    expect_format good.z64 "Big Endian [A B C D]"
    romfix -i -o out keep.n64
    expect_status 0
    expect_stdout <<'EOF'
keep.n64 -> out/keep.n64
EOF
    expect_missing keep.n64
    expect_format out/keep.n64 "Little Endian [D C B A]"
    # A new path that exists is refused, and the image stays.
    make again.v64 good v64
    make again.z64 sample z64
    snapshot
    romfix -i -t z64 again.v64
    expect_status 1
    expect_stderr <<'EOF'
romfix: again.v64: exists (use --force)
EOF
    expect_untouched
    expect_no_temporary
}

# A new path that is the image under another name: a hard link, or a name in other letter case
# where the file system ignores case (as Windows does, and wine for it).
case_in_place_names_image() {
    make Game.Z64 good v64
    romfix -i -t z64 Game.Z64
    expect_status 0
    expect_stdout <<'EOF'
Game.Z64 -> Game.z64
EOF
    found=$(find . -iname game.z64 | wc -l)
    [ "$found" -eq 1 ] || fail "$found files named game.z64 in some case"
    expect_format "$(find . -iname game.z64)" "Big Endian [A B C D]"
    if run_native; then
        make linked.v64 good v64
        ln linked.v64 linked.z64
        romfix -t z64 linked.v64
        expect_status 1
        expect_stderr <<'EOF'
romfix: linked.v64: is the image itself (use -i)
EOF
        ln -s linked.v64 link.v64
        romfix -i -t z64 link.v64
        expect_status 1
        expect_stderr <<'EOF'
romfix: link.v64: is a symbolic link (name the file itself for -i)
EOF
        romfix -i -t z64 linked.v64
        expect_status 0
        expect_format linked.z64 "Big Endian [A B C D]"
        expect_missing linked.v64
    fi
    expect_no_temporary
}

case_same_path() {
    make a.v64 sample v64
    make a.n64 sample n64
    make b.z64 sample z64
    make b.v64 sample v64
    romfix --force -t z64 a.v64 a.n64 b.z64 b.v64
    expect_status 1
    expect_stdout <<'EOF'
a.v64 -> a.z64
b.z64: unchanged
EOF
    expect_stderr <<'EOF'
romfix: a.n64: same path as a.v64
romfix: b.v64: same path as b.z64
EOF
    rm a.z64
    snapshot
    romfix --dry-run -t z64 a.v64 ./a.n64
    expect_status 1
    expect_stdout <<'EOF'
a.v64 -> a.z64
EOF
    expect_stderr <<'EOF'
romfix: ./a.n64: same path as a.v64
EOF
    expect_untouched
}

case_output_dir() {
    collection
    mkdir out
    romfix -t z64 -o out/ roms
    expect_status 0
    expect_stdout <<'EOF'
roms/a.z64 -> out/a.z64
roms/b.v64 -> out/b.z64
roms/sub/c.n64 -> out/sub/c.z64
EOF
    expect_format out/sub/c.z64 "Big Endian [A B C D]"
    romfix -t v64 -o out roms/sub/c.n64 roms/sub
    expect_status 1
    expect_stdout <<'EOF'
roms/sub/c.n64 -> out/c.v64
EOF
    expect_stderr <<'EOF'
romfix: roms/sub/c.n64: same path as roms/sub/c.n64
EOF
    # A folder that is not there is made, with the folders above it.
    romfix -t z64 -o new/deeper/out roms
    expect_status 0
    expect_stdout <<'EOF'
roms/a.z64 -> new/deeper/out/a.z64
roms/b.v64 -> new/deeper/out/b.z64
roms/sub/c.n64 -> new/deeper/out/sub/c.z64
EOF
    cmp -s roms/a.z64 new/deeper/out/b.z64 || fail "new/deeper/out/b.z64 is not the image"
    # One that cannot be made ends the run before any image.
    printf 'a file where a folder must go\n' >blocked
    snapshot
    romfix -t z64 -o blocked/out roms
    expect_status 1
    expect_stdout </dev/null
    case $(cat "$WORK.stderr") in
    "romfix: cannot write blocked/out: "?*) ;;
    *) fail "blocked/out: $(cat "$WORK.stderr")" ;;
    esac
    if run_native; then
        expect_stderr <<'EOF'
romfix: cannot write blocked/out: Not a directory
EOF
    fi
    expect_untouched
}

case_names() {
    make "Mario v1.0" sample v64
    make .v64 sample v64
    make x.ROM sample v64
    make y.Bin sample n64
    make z.V64 sample v64
    make w.tar.n64 sample n64
    romfix -t z64 "Mario v1.0" .v64 x.ROM y.Bin z.V64 w.tar.n64
    expect_status 0
    expect_stdout <<'EOF'
Mario v1.0 -> Mario v1.0.z64
.v64 -> .v64.z64
x.ROM -> x.z64
y.Bin -> y.z64
z.V64 -> z.z64
w.tar.n64 -> w.tar.z64
EOF
    # Names in any script, which Windows takes only through its wide calls.
    make plain.v64 sample v64
    mv plain.v64 "ゲーム (日本).v64"
    romfix -t n64 "ゲーム (日本).v64"
    expect_status 0
    expect_stdout <<'EOF'
ゲーム (日本).v64 -> ゲーム (日本).n64
EOF
    expect_format "ゲーム (日本).n64" "Little Endian [D C B A]"
}

case_command_line() {
    make a.v64 sample v64
    snapshot
    while IFS='|' read -r message args; do
        # shellcheck disable=SC2086 # the arguments are words
        romfix $args
        expect_status 1
        [ ! -s "$WORK.stdout" ] || fail "$args printed on standard output"
        {
            [ -z "$message" ] || printf '%s\n' "$message"
            echo "usage: romfix [OPTION]... IMAGE..."
        } >"$WORK.message"
        expect_stderr <"$WORK.message"
    done <<'EOF'
|
|-t z64
|-c --
romfix: unknown order 'z65' (z64, v64 or n64)|-t z65 a.v64
romfix: option '-t' needs a value|-t
romfix: option '--to' needs a value|--to
romfix: -n needs --dat or --rdb|-n a.v64
romfix: --dat and --rdb name images only with -n|--dat x.dat a.v64
romfix: --dat and --rdb name images only with -n|--rdb x.rdb a.v64
romfix: unknown option '-x'|-cx a.v64
romfix: unknown option '--bogus'|--bogus a.v64
romfix: option '--d' is ambiguous|--d a.v64
romfix: option '--force=yes' takes no value|--force=yes a.v64
EOF
    expect_untouched
    romfix --version a.v64
    expect_status 0
    expect_stdout <<'EOF'
romfix 0.3.0
EOF
    romfix -ch
    expect_status 0
    [ "$(head -n 1 "$WORK.stdout")" = "usage: romfix [OPTION]... IMAGE..." ] ||
        fail "the help does not start with the usage line"
}

case_operands_after_options() {
    make -dash.v64 sample v64
    make a.v64 sample v64
    romfix -t z64 -- -dash.v64 a.v64 --force
    expect_status 1
    expect_stdout <<'EOF'
-dash.v64 -> -dash.z64
a.v64 -> a.z64
EOF
    expect_stderr <<'EOF'
romfix: --force: not found
EOF
    # Standard output that cannot be written fails the run, never silently.
    if run_native; then
        make b.v64 sample v64
        status=0
        "$ROMFIX" -t z64 b.v64 >/dev/full 2>"$WORK.stderr" </dev/null || status=$?
        expect_status 1
        expect_stderr <<'EOF'
romfix: cannot write standard output
EOF
    fi
}

# -n: the DAT's game for the new image's SHA-1 and size, else the database's Good Name for its
# CRCs and country; each name made one that Windows can hold.
case_rename() {
    make good.v64 good v64
    make good.z64 good z64
    make sample.n64 sample n64
    make sample.z64 sample z64
    make unknown.z64 unknown_codes z64
    make cic6103.v64 cic6103 v64
    make bad.n64 bad n64
    mkdir out
    good_sha1=$(sha1sum <good.z64 | cut -c1-40)
    sample_sha1=$(sha1sum <sample.z64 | cut -c1-40)
    cat >roms.dat <<EOF
<?xml version="1.0"?>
<!DOCTYPE datafile PUBLIC "-//Logiqx//DTD ROM Management Datafile//EN" "http://www.logiqx.com/Dats/datafile.dtd">
<datafile>
  <game name="Glimmer &lt;Caves&gt;: &quot;Special&quot; Edition">
    <rom name="glimmer.z64" size="2097152" sha1="$good_sha1"/>
  </game>
  <game name="Starfall Orchard">
    <rom name="starfall.z64" size="4096" sha1="$sample_sha1" status="baddump"/>
  </game>
</datafile>
EOF
    printf '%s\r\n' "[0735B220-B994002D-C:45]" "Good Name=Database Name" "" \
        "[3C1F9A27-D48E6B05-C:45]" "Good Name=Pok$(printf '\351')mon Stadium " "" \
        "[ffffffff-80000000-C:44]" "Good Name=nul.txt" >roms.rdb
    snapshot
    romfix -n --dat roms.dat --rdb roms.rdb -t z64 -o out good.v64 sample.n64 unknown.z64 \
        cic6103.v64 bad.n64
    expect_status 1
    expect_stdout <<'EOF'
good.v64 -> out/Glimmer _Caves__ _Special_ Edition.z64
sample.n64 -> out/Pokémon Stadium.z64
unknown.z64 -> out/nul_.txt.z64
EOF
    expect_stderr <<'EOF'
romfix: cic6103.v64: no name in the DAT or database
romfix: bad.n64: no name in the DAT or database
EOF
    cmp -s good.z64 "out/Glimmer _Caves__ _Special_ Edition.z64" || fail "the DAT's image differs"
    # The name comes from the fixed image, whose CRCs the database knows.
    romfix -c -n --rdb roms.rdb -o out bad.n64
    expect_status 0
    expect_stdout <<'EOF'
bad.n64 -> out/Database Name.n64
EOF
    expect_checksum_ok "out/Database Name.n64"
    listing | grep -v '^\./out/' >"$WORK.after"
    grep -v '^\./out/' "$WORK.before" | cmp -s - "$WORK.after" || fail "the images changed"
    # A DAT or database that cannot be read ends the run before any image.
    printf '<datafile><game>\n' >broken.dat
    snapshot
    for row in "missing.rdb|--rdb missing.rdb|romfix: cannot read missing.rdb" \
        "missing.dat|--dat missing.dat|romfix: cannot read missing.dat: No such file or directory" \
        "broken.dat|--dat broken.dat|romfix: cannot read broken.dat: "; do
        args=$(printf '%s' "$row" | cut -d'|' -f2)
        want=$(printf '%s' "$row" | cut -d'|' -f3)
        # shellcheck disable=SC2086
        romfix -n $args good.v64
        expect_status 1
        [ ! -s "$WORK.stdout" ] || fail "$args printed on standard output"
        case $(cat "$WORK.stderr") in
        "$want"*) ;;
        *) fail "$args: $(cat "$WORK.stderr")" ;;
        esac
    done
    expect_untouched
}

# The examples of the manual page and the README, as they are printed there.
case_examples() {
    make "roms/Glimmer Caves (U).v64" sample v64
    make "roms/Mosshollow Rally (E).n64" sample n64
    make "roms/Starfall Orchard (U).z64" sample z64
    romfix -t z64 roms
    expect_status 0
    expect_stdout <<'EOF'
roms/Glimmer Caves (U).v64 -> roms/Glimmer Caves (U).z64
roms/Mosshollow Rally (E).n64 -> roms/Mosshollow Rally (E).z64
roms/Starfall Orchard (U).z64: unchanged
EOF
    make patched.z64 bad z64
    hdrpeek --verify patched.z64
    printf '%s\n' "$report" | grep -qxF "Checksum      : BAD, computed 0x0735B220 0xB994002D" ||
        fail "patched.z64: $report"
    romfix -c -i patched.z64
    expect_status 0
    expect_stdout <<'EOF'
patched.z64 -> patched.z64
EOF
    expect_checksum_ok patched.z64
}

# A write that fails part way (the file size limit stands in for a full disk) and a folder that
# cannot be made: the error is reported, no temporary file stays, the other images are done.
case_write_fails() {
    run_native || return 0
    [ -z "${LAUNCHER:-}" ] || return 0
    make good.v64 good v64
    collection
    mkdir out
    printf 'a file where a folder must go\n' >out/sub
    snapshot
    status=0
    (
        trap '' XFSZ
        ulimit -f 1024
        exec "$ROMFIX" -t z64 good.v64 roms/a.z64
    ) >"$WORK.stdout" 2>"$WORK.stderr" </dev/null || status=$?
    expect_status 1
    expect_stdout <<'EOF'
roms/a.z64: unchanged
EOF
    expect_stderr <<'EOF'
romfix: good.v64: cannot write .: File too large
EOF
    expect_untouched
    expect_no_temporary
    romfix -t z64 -o out roms
    expect_status 1
    expect_stdout <<'EOF'
roms/a.z64 -> out/a.z64
roms/b.v64 -> out/b.z64
EOF
    expect_stderr <<'EOF'
romfix: roms/sub/c.n64: cannot write out/sub: Not a directory
EOF
    expect_no_temporary
}

# A signal that ends the run removes the temporary files: the images are pipes that stop after
# their heads, so the run waits half way through their writes, two at once where there are two
# processors, until the signal comes.
case_signal() {
    run_native || return 0
    [ -z "${LAUNCHER:-}" ] || return 0
    pipes="pipe"
    [ "$(nproc)" -lt 2 ] || pipes="pipe second"
    make head.v64 sample v64
    operands=""
    for pipe in $pipes; do
        mkfifo "$pipe.v64"
        operands="$operands $pipe.v64"
    done
    # shellcheck disable=SC2086 # the names hold no spaces
    "$ROMFIX" -t z64 $operands >"$WORK.stdout" 2>"$WORK.stderr" </dev/null &
    pid=$!
    exec 3>pipe.v64
    cat head.v64 >&3
    case $pipes in *second*)
        exec 4>second.v64
        cat head.v64 >&4
        ;;
    esac
    for pipe in $pipes; do
        tries=0
        while [ -z "$(find . -name ".$pipe.z64.romfix-*")" ] && [ $tries -lt 500 ]; do
            sleep 0.01
            tries=$((tries + 1))
        done
        [ -n "$(find . -name ".$pipe.z64.romfix-*")" ] || fail "no temporary file of $pipe while writing"
    done
    kill -TERM "$pid"
    wait "$pid"
    status=$?
    exec 3>&- 4>&-
    expect_status 143
    expect_no_temporary
    expect_missing pipe.z64 second.z64
}

# -z: every stored order to every order, under names that CP437 holds, that only UTF-8 holds and
# in Japanese; each zip holds the loose image of the same run alone, by the rules.
case_zip_rules() {
    # Made under plain names: the generator takes its arguments in the system's code page.
    make a.z64 good z64
    make b.v64 good v64
    make c.n64 cic6103 n64
    mv a.z64 "Crème brûlée.z64"
    mv b.v64 "Łódź.v64"
    mv c.n64 "ゼルダの伝説.n64"
    for order in z64 v64 n64; do
        romfix -t "$order" -o "loose_$order" "Crème brûlée.z64" "Łódź.v64" "ゼルダの伝説.n64"
        romfix -t "$order" -z -o "zip_$order" "Crème brûlée.z64" "Łódź.v64" "ゼルダの伝説.n64"
        expect_status 0
        expect_stdout <<EOF
Crème brûlée.z64 -> zip_$order/Crème brûlée.zip
Łódź.v64 -> zip_$order/Łódź.zip
ゼルダの伝説.n64 -> zip_$order/ゼルダの伝説.zip
EOF
        for name in "Crème brûlée" "Łódź" "ゼルダの伝説"; do
            expect_torrentzip "zip_$order/$name.zip" "loose_$order/$name.$order" "$name.$order"
        done
    done
    expect_no_temporary
    # An image of 4 GiB or more has no zip; a sparse file stands for one.
    make big.z64 sample z64
    truncate -s 4G big.z64
    for args in "-z" "-z --dry-run"; do
        # shellcheck disable=SC2086 # the options are words
        romfix $args big.z64
        expect_status 1
        expect_stderr <<'EOF'
romfix: big.z64: too large for a zip
EOF
    done
    expect_missing big.zip
}

# -i on archives: a zip of one image and a gzip file give way to the new image, a zip of one
# image to its TorrentZip in one step; a zip with anything besides its image is refused and left
# as it was; -z -i on a loose image leaves its zip alone.
case_in_place_archives() {
    make a.v64 good v64
    make b.v64 sample v64
    make want/a.z64 good z64
    make want/b.z64 sample z64
    printf 'read me\n' >readme.txt
    make_zip one.zip plain a.v64=a.v64
    gzip -c b.v64 >b.v64.gz
    make_zip readme.zip plain a.v64=a.v64 readme.txt=readme.txt
    make_zip folder.zip folder a.v64=a.v64
    make_zip two.zip plain a.v64=a.v64 b.v64=b.v64
    mv a.v64 loose.v64
    rm b.v64
    mkdir col
    cp one.zip col/again.zip
    listing | grep 'readme.zip\|folder.zip\|two.zip\|want/' >"$WORK.before"
    romfix -i -t z64 one.zip b.v64.gz readme.zip folder.zip two.zip col
    expect_status 1
    expect_stdout <<'EOF'
one.zip#a.v64 -> a.z64
b.v64.gz -> b.z64
col/again.zip#a.v64 -> col/a.z64
EOF
    expect_stderr <<'EOF'
romfix: readme.zip: holds more than its image (-i replaces an archive of one image)
romfix: folder.zip: holds more than its image (-i replaces an archive of one image)
romfix: two.zip: holds more than its image (-i replaces an archive of one image)
EOF
    expect_missing one.zip b.v64.gz col/again.zip
    cmp -s a.z64 want/a.z64 || fail "a.z64 is not the new image"
    cmp -s b.z64 want/b.z64 || fail "b.z64 is not the new image"
    listing | grep 'readme.zip\|folder.zip\|two.zip\|want/' >"$WORK.after"
    cmp -s "$WORK.before" "$WORK.after" || fail "a refused archive changed"
    # A zip of one image becomes its TorrentZip under its own name; a loose image its zip.
    make_zip same.zip plain same.v64=loose.v64
    romfix -z -i -t z64 same.zip loose.v64
    expect_status 0
    expect_stdout <<'EOF'
same.zip#same.v64 -> same.zip
loose.v64 -> loose.zip
EOF
    expect_torrentzip same.zip want/a.z64 same.z64
    expect_torrentzip loose.zip want/a.z64 loose.z64
    expect_missing loose.v64
    expect_no_temporary
}

# A destination that holds the new image already: loose and zipped, named, through -o and in
# place; then destinations that differ, or hold the image in a zip that breaks the rules.
case_already_there() {
    make a.v64 good v64
    make c.n64 sample n64
    make other.z64 cic6103 z64
    make E.v64 good v64
    romfix -t z64 a.v64
    romfix -t z64 -z c.n64 E.v64
    expect_status 0
    snapshot
    for args in "" "--force" "--dry-run" "--dry-run --force"; do
        # shellcheck disable=SC2086 # the options are words
        romfix $args -t z64 a.v64
        expect_status 0
        expect_stdout <<'EOF'
a.v64 -> a.z64 (already there)
EOF
        # shellcheck disable=SC2086
        romfix $args -t z64 -z c.n64
        expect_status 0
        expect_stdout <<'EOF'
c.n64 -> c.zip (already there)
EOF
        expect_stderr </dev/null
    done
    expect_untouched
    # The member's name counts, letter case too; so do the deflate and the headers.
    mv E.zip e.zip
    make e.v64 good v64
    cp a.z64 d.z64
    make_zip f.zip plain f.z64=a.z64
    make_zip g.zip descriptor g.z64=a.z64
    cp a.v64 d.v64
    cp a.v64 f.v64
    cp a.v64 g.v64
    cp other.z64 h.z64
    make h.v64 good v64
    snapshot
    romfix -t z64 -z e.v64 f.v64 g.v64
    expect_status 1
    expect_stdout </dev/null
    expect_stderr <<'EOF'
romfix: e.v64: exists (use --force)
romfix: f.v64: exists (use --force)
romfix: g.v64: exists (use --force)
EOF
    romfix --dry-run -t z64 h.v64
    expect_status 1
    expect_stderr <<'EOF'
romfix: h.v64: exists (use --force)
EOF
    expect_untouched
    romfix --force -t z64 -z e.v64 f.v64 g.v64
    expect_status 0
    expect_stdout <<'EOF'
e.v64 -> e.zip
f.v64 -> f.zip
g.v64 -> g.zip
EOF
    for name in e f g; do expect_torrentzip "$name.zip" a.z64 "$name.z64"; done
    romfix --force -t z64 h.v64
    expect_stdout <<'EOF'
h.v64 -> h.z64
EOF
    cmp -s h.z64 a.z64 || fail "h.z64 is not the new image"
    # Under -i the image goes as if it had been written, but never when it is the destination.
    romfix -i -t z64 a.v64 d.v64
    expect_status 0
    expect_stdout <<'EOF'
a.v64 -> a.z64 (already there)
d.v64 -> d.z64 (already there)
EOF
    expect_missing a.v64 d.v64
    romfix -z -i -t z64 e.zip
    expect_status 0
    expect_stdout <<'EOF'
e.zip#e.z64 -> e.zip (already there)
EOF
    expect_torrentzip e.zip a.z64 e.z64
    expect_no_temporary
}

# -n --dat names a gzip file's image by the length read, which its file does not tell.
case_gzip_named() {
    make good.v64 good v64
    make want.z64 good z64
    gzip -c good.v64 >good.v64.gz
    rm good.v64
    cat >roms.dat <<EOF
<?xml version="1.0"?>
<datafile>
  <game name="Glimmer Caves (USA)">
    <rom name="glimmer.z64" size="2097152" sha1="$(sha1sum <want.z64 | cut -c1-40)"/>
  </game>
</datafile>
EOF
    romfix -t z64 -n --dat roms.dat good.v64.gz
    expect_status 0
    expect_stdout <<'EOF'
good.v64.gz -> Glimmer Caves (USA).z64
EOF
    cmp -s want.z64 "Glimmer Caves (USA).z64" || fail "the gzip's image differs"
    romfix -t z64 -z -n --dat roms.dat -o out good.v64.gz
    expect_stdout <<'EOF'
good.v64.gz -> out/Glimmer Caves (USA).zip
EOF
    expect_torrentzip "out/Glimmer Caves (USA).zip" want.z64 "Glimmer Caves (USA).z64"
}

# The images are written in parallel and reported in order: on one processor and on all, the
# same lines, status and files.
case_processors() {
    # shellcheck disable=SC2086
    $EMULATOR "$MKIMAGE" many 60 roms >/dev/null || exit 2
    command -v taskset >/dev/null || return 0
    for run in all one; do
        wrap=""
        [ "$run" = all ] || wrap="taskset -c 0"
        status=0
        # shellcheck disable=SC2086 # the wrapper, launcher and emulator are words or none
        $wrap ${LAUNCHER:-} $EMULATOR "$ROMFIX" -c -t z64 -z -o out roms \
            >"$WORK.$run.stdout" 2>"$WORK.$run.stderr" </dev/null || status=$?
        echo "$status" >"$WORK.$run.status"
        (cd out && find . -type f | LC_ALL=C sort | xargs sha256sum) >"$WORK.$run.files"
        mv out "out_$run"
    done
    for part in stdout stderr status files; do
        cmp -s "$WORK.all.$part" "$WORK.one.$part" || {
            fail "$part differs between all processors and one:"
            diff -u "$WORK.one.$part" "$WORK.all.$part" >&2
        }
    done
    [ "$(wc -l <"$WORK.all.stdout")" -gt 1 ] || fail "too few images written"
    [ -s "$WORK.all.stderr" ] || fail "no image refused"
}

# A zipped and gzipped collection named by a DAT, kept zipped: one TorrentZip per game, and a
# second run that finds each there and writes nothing; then the same collection zipped in place.
case_zipped_collection() {
    make want/a.z64 good z64
    make want/b.z64 sample z64
    make want/c.z64 cic6103 z64
    make a.v64 good v64
    make c.n64 cic6103 n64
    mkdir roms
    make_zip roms/a.zip plain a.v64=a.v64
    gzip -c want/b.z64 >roms/b.z64.gz
    make_zip roms/c.zip plain c.n64=c.n64
    rm a.v64 c.n64
    {
        echo '<?xml version="1.0"?>'
        echo '<datafile>'
        for row in "a|Glimmer Caves (USA)" "b|Starfall Orchard (Europe)" "c|ゼルダ"; do
            image=${row%%|*}
            printf '  <game name="%s"><rom name="%s.z64" size="%s" sha1="%s"/></game>\n' \
                "${row#*|}" "$image" "$(wc -c <"want/$image.z64" | tr -d ' ')" \
                "$(sha1sum <"want/$image.z64" | cut -c1-40)"
        done
        echo '</datafile>'
    } >n64.dat
    cp -R roms again
    romfix -t z64 -z -n --dat n64.dat -o out roms
    expect_status 0
    expect_stdout <<'EOF'
roms/a.zip#a.v64 -> out/Glimmer Caves (USA).zip
roms/b.z64.gz -> out/Starfall Orchard (Europe).zip
roms/c.zip#c.n64 -> out/ゼルダ.zip
EOF
    expect_torrentzip "out/Glimmer Caves (USA).zip" want/a.z64 "Glimmer Caves (USA).z64"
    expect_torrentzip "out/Starfall Orchard (Europe).zip" want/b.z64 \
        "Starfall Orchard (Europe).z64"
    expect_torrentzip "out/ゼルダ.zip" want/c.z64 "ゼルダ.z64"
    snapshot
    romfix -t z64 -z -n --dat n64.dat -o out roms
    expect_status 0
    expect_stdout <<'EOF'
roms/a.zip#a.v64 -> out/Glimmer Caves (USA).zip (already there)
roms/b.z64.gz -> out/Starfall Orchard (Europe).zip (already there)
roms/c.zip#c.n64 -> out/ゼルダ.zip (already there)
EOF
    expect_untouched
    romfix -t z64 -z -i again
    expect_status 0
    expect_stdout <<'EOF'
again/a.zip#a.v64 -> again/a.zip
again/b.z64.gz -> again/b.zip
again/c.zip#c.n64 -> again/c.zip
EOF
    expect_missing again/b.z64.gz
    for image in a b c; do expect_torrentzip "again/$image.zip" "want/$image.z64" "$image.z64"; done
    snapshot
    romfix -t z64 -z -i again
    expect_status 0
    expect_stdout <<'EOF'
again/a.zip#a.z64 -> again/a.zip (already there)
again/b.zip#b.z64 -> again/b.zip (already there)
again/c.zip#c.z64 -> again/c.zip (already there)
EOF
    expect_untouched
    expect_no_temporary
}

"case_$case_name"
[ "$failures" -eq 0 ]
