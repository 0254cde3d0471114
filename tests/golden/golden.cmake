# The golden runs: every NAME.input of the golden folder is replayed by the
# executable on a fresh copy of the built data with seed 1, for the number
# of passes its first line gives ("# passes N"). The SHA-256 digests of its
# state log, tone log and last screenshot are compared with those in
# digests.txt (MODE=check) or written there (MODE=update). Beside them the
# golden folder keeps what a reviewer reads: NAME.tones.txt (the tone log),
# NAME.end.png (the last picture) and NAME.summary.txt (the state log, one
# line a second, written by SUMMARY); a check compares those too. It also
# fails on a line of digests.txt whose input is no longer there.
#
#   cmake -DGAME=<zavid> -DSUMMARY=<golden_summary> -DDATA=<built data>
#         -DGOLDEN=<tests/golden> -DWORK=<scratch folder> -DMODE=check|update
#         -P golden.cmake
foreach(var GAME SUMMARY DATA GOLDEN WORK MODE)
  if(NOT ${var})
    message(FATAL_ERROR "golden.cmake: -D${var}=... is missing")
  endif()
endforeach()
foreach(var GAME SUMMARY DATA GOLDEN WORK)
  get_filename_component(${var} "${${var}}" ABSOLUTE)
endforeach()

file(GLOB inputs "${GOLDEN}/*.input")
if(NOT inputs)
  message(FATAL_ERROR "no golden runs (*.input) in ${GOLDEN}: ./quobs golden-inputs records them")
endif()
file(GLOB data_files LIST_DIRECTORIES false "${DATA}/*")
list(FILTER data_files EXCLUDE REGEX "\\.[hH][sS][cC]$")

set(digests "")
set(mismatches "")
if(MODE STREQUAL "check")
  if(NOT EXISTS "${GOLDEN}/digests.txt")
    message(FATAL_ERROR "no ${GOLDEN}/digests.txt: record it with ./quobs golden")
  endif()
  file(STRINGS "${GOLDEN}/digests.txt" recorded REGEX "^[^#]")
endif()

foreach(input IN LISTS inputs)
  get_filename_component(name "${input}" NAME_WE)
  file(STRINGS "${input}" first LIMIT_COUNT 1)
  if(NOT first MATCHES "^# passes ([0-9]+)$")
    message(FATAL_ERROR "${input}: the first line must be '# passes N'")
  endif()
  set(passes "${CMAKE_MATCH_1}")

  set(dir "${WORK}/${name}")
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  file(COPY ${data_files} DESTINATION "${dir}")
  execute_process(
    COMMAND "${GAME}" --headless --seed 1 --input "${input}" --frames ${passes}
      --state-log state.jsonl --tone-log tones.txt --shot end:end.png
    WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status
    OUTPUT_FILE "${dir}/stdout.txt" ERROR_FILE "${dir}/stderr.txt")
  if(NOT status EQUAL 0)
    file(READ "${dir}/stderr.txt" err)
    message(FATAL_ERROR "golden run ${name} ended with status ${status}: ${err}")
  endif()
  execute_process(COMMAND "${SUMMARY}" "${dir}/state.jsonl" "${dir}/summary.txt"
    RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "golden run ${name}: its state log could not be summarised: ${err}")
  endif()
  set(line "${name}")
  foreach(out state.jsonl tones.txt end.png)
    file(SHA256 "${dir}/${out}" sum_${out})
    string(APPEND line " ${out}=${sum_${out}}")
  endforeach()
  list(APPEND digests "${line}")

  if(MODE STREQUAL "update")
    foreach(out tones.txt end.png summary.txt)
      file(COPY_FILE "${dir}/${out}" "${GOLDEN}/${name}.${out}")
    endforeach()
  else()
    # The kept outputs, as a reviewer reads them: compared byte for byte.
    foreach(out tones.txt end.png summary.txt)
      set(kept "${GOLDEN}/${name}.${out}")
      if(NOT EXISTS "${kept}")
        list(APPEND mismatches "${name}: ${name}.${out} is not kept in ${GOLDEN}")
        continue()
      endif()
      file(SHA256 "${kept}" kept_sum)
      file(SHA256 "${dir}/${out}" new_sum)
      if(NOT kept_sum STREQUAL new_sum)
        list(APPEND mismatches "${name}: ${out} differs from the kept one\n    diff ${kept} ${dir}/${out}")
      endif()
    endforeach()
  endif()

  if(MODE STREQUAL "check")
    # The recorded line of this run, if there is one.
    set(was "")
    foreach(entry IN LISTS recorded)
      if(entry MATCHES "^${name} ")
        set(was "${entry}")
        break()
      endif()
    endforeach()
    if(was STREQUAL "")
      list(APPEND mismatches "${name}: no digests recorded for this run\n    (outputs in ${dir})")
    elseif(NOT was STREQUAL line)
      set(report "${name}:")
      foreach(out state.jsonl tones.txt end.png)
        set(expected "(none recorded)")
        if(was MATCHES " ${out}=([0-9a-f]+)")
          set(expected "${CMAKE_MATCH_1}")
        endif()
        if(NOT "${expected}" STREQUAL "${sum_${out}}")
          string(APPEND report "\n    ${out} digest differs\n      expected ${expected}\n      got      ${sum_${out}}")
        endif()
      endforeach()
      list(APPEND mismatches "${report}\n    (outputs in ${dir})")
    endif()
  endif()
endforeach()

if(MODE STREQUAL "check")
  # A recorded run whose input has gone is no longer checked by anything.
  foreach(entry IN LISTS recorded)
    string(REGEX MATCH "^[^ ]+" name "${entry}")
    if(NOT EXISTS "${GOLDEN}/${name}.input")
      list(APPEND mismatches "${name}: digests recorded, but ${name}.input has gone")
    endif()
  endforeach()
  file(GLOB kept LIST_DIRECTORIES false RELATIVE "${GOLDEN}"
    "${GOLDEN}/*.tones.txt" "${GOLDEN}/*.end.png" "${GOLDEN}/*.summary.txt")
  foreach(file IN LISTS kept)
    string(REGEX REPLACE "\\.(tones\\.txt|end\\.png|summary\\.txt)$" "" name "${file}")
    if(NOT EXISTS "${GOLDEN}/${name}.input")
      list(APPEND mismatches "${file} is kept, but ${name}.input has gone")
    endif()
  endforeach()
endif()

if(MODE STREQUAL "update")
  list(JOIN digests "\n" text)
  file(WRITE "${GOLDEN}/digests.txt"
    "# Digests of the golden runs: state log, tone log and last screenshot.\n"
    "# Written by ./quobs golden; checked by the test golden_runs.\n${text}\n")
  message(STATUS "golden digests and outputs written to ${GOLDEN}")
elseif(mismatches)
  list(JOIN mismatches "\n  " text)
  message(FATAL_ERROR "golden runs differ from what ${GOLDEN} records:\n  ${text}\n"
    "If the change of behaviour is meant (new data, a mended rule), record the outputs again with ./quobs golden "
    "(and the inputs too with ./quobs golden-inputs when the player should play differently); "
    "if it is not, mend the change, not the digests.")
else()
  list(LENGTH digests n)
  message(STATUS "${n} golden runs match their digests")
endif()
