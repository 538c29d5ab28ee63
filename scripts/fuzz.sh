#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz, makes their seeds with the
# project's own writers (kivimage for image files, fuzz_seeds for the module's
# answers, its records and the simulator's state files; profile_file_seeds,
# cali_txt_seeds and model_cfg_seeds for the program's own files) and runs them.
#
#   scripts/fuzz.sh short                      every target for 15 s (scripts/test.sh runs this)
#   scripts/fuzz.sh long [SECONDS] [TARGET...] every target (or the ones named) for SECONDS,
#                                              default 3600; the corpus grows across runs
#
# The targets are the ones fuzz/CMakeLists.txt defines (build-fuzz/fuzz_targets.txt).
# Findings are written to build-fuzz/findings/TARGET-crash-... and end the run
# with status 1; replay one with build-fuzz/bin/TARGET FILE.
#
# KIV_FUZZ_BUILD=DIR uses a clang build tree already configured with
# -DKIV_BUILD_FUZZ=ON (scripts/test.sh's sanitizer build) instead of build-fuzz.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KIV_FUZZ_BUILD:-$root/build-fuzz}"

mode=${1:-short}
case "$mode" in
  short) seconds=15; shift || true; targets=() ;;
  long)
    seconds=${2:-3600}
    shift $(( $# >= 2 ? 2 : $# ))
    targets=("$@")
    ;;
  *) echo "usage: $0 short | long [SECONDS] [TARGET...]" >&2; exit 2 ;;
esac

if [ -z "${KIV_FUZZ_BUILD:-}" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKIV_BUILD_GUI=OFF \
    -DKIV_BUILD_TESTS=OFF -DKIV_BUILD_BENCHMARKS=OFF -DKIV_BUILD_FUZZ=ON >/dev/null
fi
mapfile -t all_targets < "$build/fuzz_targets.txt"
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
cmake --build "$build" --target "${all_targets[@]}" kivimage kivtool fuzz_seeds profile_file_seeds model_cfg_seeds cali_txt_seeds algo_param_def

# Seeds, made afresh by the project's writers on every run.
seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$build/findings"
for t in "${all_targets[@]}"; do mkdir -p "$seeds/$t"; done
kivimage() { "$build/bin/kivimage" "$@" >/dev/null; }
small=(--compact --normal-size 256 --update-size 128 --boot-size 64 --calibration-size 32 --model-cfg-length 64)
kivimage full "${small[@]}" "$seeds/fuzz_fw_image/layout2.bin"
kivimage full "${small[@]}" --model-cfg-version 0x101 "$seeds/fuzz_fw_image/layout1.bin"
kivimage full "${small[@]}" --model-cfg-version 0x112 --normal-version 2.1.0925.1 "$seeds/fuzz_fw_image/v112.bin"
kivimage legacy --normal-size 256 --calibration-size 16 "$seeds/fuzz_fw_image_legacy/plain.bin"
kivimage legacy --normal-size 128 --code-offset 24 "$seeds/fuzz_fw_image_legacy/gap.bin"
kivimage flash-builder --code-size 256 "$seeds/fuzz_flash_builder_file/plain.bin"
kivimage flash-builder --code-size 128 --code-offset 16 --calibration-size 32 "$seeds/fuzz_flash_builder_file/gap.bin"
# The file-backed source reads every kind of image file.
for kind in fuzz_fw_image fuzz_fw_image_legacy fuzz_flash_builder_file; do
  for f in "$seeds/$kind"/*; do cp "$f" "$seeds/fuzz_image_file/${kind#fuzz_}-$(basename "$f")"; done
done
"$build/bin/fuzz_seeds" "$seeds"
"$build/bin/profile_file_seeds" "$seeds/fuzz_profile_file"
"$build/bin/model_cfg_seeds" "$seeds/fuzz_model_cfg_ini" "$seeds/fuzz_algo_param_def"
cp "$build/bin/algo_param_def.ini" "$seeds/fuzz_algo_param_def/shipped.ini"
"$build/bin/cali_txt_seeds" "$seeds/fuzz_cali_txt"
# Recordings of the simulated module's traffic, made by kivtool --record as the tests make them.
printf '{"virtual_time": true, "devices": [{"product": "0x3008", "reset_off_bus_ms": 1500}]}' >"$build/record-scenario.json"
for command in version reset "mode update" list; do
  (cd "$seeds/fuzz_hid_recording" &&
    "$build/bin/kivtool" --sim="$build/record-scenario.json" --record "${command// /-}.jsonl" $command >/dev/null 2>&1) || true
done
# A table file: the selector byte (0 V1.0_2, 1 V1.1, 2 V1.2), then the table's
# length word and record version bytes, zeros to its length.
table_seed() {
  { printf "$2"; head -c "$3" /dev/zero; } >"$seeds/fuzz_default_model_cfg_file/$1.bin"
}
table_seed v1_0_2 '\x00\xdc\x00\x00\x01' 216
table_seed v1_1 '\x01\x31\x01\x01\x00' 301
table_seed v1_2 '\x02\xfe\x0d\x02\x01' 3578

# Inputs longer than this are not tried; a saved state with its flash is about 220 KB,
# a full image at least 128 KiB (its layout regions lie from flash address 0x20000 on).
max_len() {
  case "$1" in
    fuzz_sim_scenario|fuzz_fw_image|fuzz_image_file) echo 262144 ;;
    *) echo 65536 ;;
  esac
}

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  log="$build/findings/$t.log"
  echo "== $t: ${seconds} s =="
  if "$build/bin/$t" -max_total_time="$seconds" -print_final_stats=1 -max_len="$(max_len "$t")" \
       -artifact_prefix="$build/findings/$t-" "$corpus" "$seeds/$t" >"$log" 2>&1; then
    grep -E "stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb" "$log" | sed 's/^/   /'
  else
    tail -n 40 "$log"
    echo "$t found a failure; the input is in $build/findings/" >&2
    status=1
  fi
done
exit $status
