#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz, makes their seeds with kivimage and
# the program's own file writers, and runs them.
#
#   scripts/fuzz.sh short                      every target for 20 s (scripts/test.sh runs this)
#   scripts/fuzz.sh long [SECONDS] [TARGET...] every target (or the ones named) for SECONDS,
#                                              default 3600; the corpus grows across runs
#
# Targets: fuzz_fw_image, fuzz_fw_image_legacy, fuzz_flash_builder_file, fuzz_profile_file,
# fuzz_default_model_cfg_file, fuzz_cali_txt.
# Findings are written to build-fuzz/findings/TARGET-crash-... and end the run
# with status 1; replay one with build-fuzz/bin/TARGET FILE.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
all_targets=(fuzz_fw_image fuzz_fw_image_legacy fuzz_flash_builder_file fuzz_profile_file fuzz_default_model_cfg_file
             fuzz_cali_txt)

mode=${1:-short}
case "$mode" in
  short) seconds=20; targets=("${all_targets[@]}") ;;
  long)
    seconds=${2:-3600}
    shift $(( $# >= 2 ? 2 : $# ))
    targets=("$@")
    [ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
    ;;
  *) echo "usage: $0 short | long [SECONDS] [TARGET...]" >&2; exit 2 ;;
esac

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DKIV_BUILD_GUI=OFF -DKIV_BUILD_TESTS=OFF \
  -DKIV_BUILD_FUZZ=ON >/dev/null
cmake --build "$build" --target "${all_targets[@]}" kivimage profile_file_seeds cali_txt_seeds

# Seeds, made afresh from the fixtures builder on every run.
seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"/{fuzz_fw_image,fuzz_fw_image_legacy,fuzz_flash_builder_file,fuzz_profile_file,fuzz_default_model_cfg_file} \
  "$seeds/fuzz_cali_txt" "$build/findings"
kivimage() { "$build/bin/kivimage" "$@" >/dev/null; }
small=(--compact --normal-size 256 --update-size 128 --boot-size 64 --calibration-size 32 --model-cfg-length 64)
kivimage full "${small[@]}" "$seeds/fuzz_fw_image/layout2.bin"
kivimage full "${small[@]}" --model-cfg-version 0x101 "$seeds/fuzz_fw_image/layout1.bin"
kivimage full "${small[@]}" --model-cfg-version 0x112 --normal-version 2.1.0925.1 "$seeds/fuzz_fw_image/v112.bin"
kivimage legacy --normal-size 256 --calibration-size 16 "$seeds/fuzz_fw_image_legacy/plain.bin"
kivimage legacy --normal-size 128 --code-offset 24 "$seeds/fuzz_fw_image_legacy/gap.bin"
kivimage flash-builder --code-size 256 "$seeds/fuzz_flash_builder_file/plain.bin"
kivimage flash-builder --code-size 128 --code-offset 16 --calibration-size 32 "$seeds/fuzz_flash_builder_file/gap.bin"
"$build/bin/profile_file_seeds" "$seeds/fuzz_profile_file"
"$build/bin/cali_txt_seeds" "$seeds/fuzz_cali_txt"
# A table file: the selector byte (0 V1.0_2, 1 V1.1, 2 V1.2), then the table's
# length word and record version bytes, zeros to its length.
table_seed() {
  { printf "$2"; head -c "$3" /dev/zero; } >"$seeds/fuzz_default_model_cfg_file/$1.bin"
}
table_seed v1_0_2 '\x00\xdc\x00\x00\x01' 216
table_seed v1_1 '\x01\x31\x01\x01\x00' 301
table_seed v1_2 '\x02\xfe\x0d\x02\x01' 3578

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  log="$build/findings/$t.log"
  echo "== $t: ${seconds} s =="
  if "$build/bin/$t" -max_total_time="$seconds" -print_final_stats=1 -max_len=65536 \
       -artifact_prefix="$build/findings/$t-" "$corpus" "$seeds/$t" >"$log" 2>&1; then
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$log" | sed 's/^/   /'
  else
    tail -n 40 "$log"
    echo "$t found a failure; the input is in $build/findings/" >&2
    status=1
  fi
done
exit $status
