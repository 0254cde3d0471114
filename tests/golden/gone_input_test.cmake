# The golden check on a folder of its own: a short run recorded with
# MODE=update passes the check, and a recorded line or a kept output whose
# input has gone fails it, named, while the run that is there is not
# reported.
#   cmake -DGAME=<zavid> -DSUMMARY=<golden_summary> -DDATA=<built data> -DWORK=<scratch folder>
#         -P gone_input_test.cmake
set(golden "${WORK}/golden")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${golden}")
file(WRITE "${golden}/still_here.input" "# passes 20\n0 mouse 160 100 0\n")

function(golden mode)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" "-DGAME=${GAME}" "-DSUMMARY=${SUMMARY}" "-DDATA=${DATA}" "-DGOLDEN=${golden}"
      "-DWORK=${WORK}/runs" "-DMODE=${mode}" -P "${CMAKE_CURRENT_LIST_DIR}/golden.cmake"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
endfunction()

golden(update)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "recording the short run failed:\n${out}")
endif()
golden(check)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the run just recorded does not pass the check:\n${out}")
endif()

file(APPEND "${golden}/digests.txt"
  "was_here state.jsonl=00 tones.txt=00 end.png=00\n")
file(WRITE "${golden}/was_here.tones.txt" "")
golden(check)
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed with a recorded run whose input has gone:\n${out}")
endif()
if(NOT out MATCHES "was_here: digests recorded, but was_here.input has gone")
  message(FATAL_ERROR "the check did not name the run whose input has gone:\n${out}")
endif()
if(NOT out MATCHES "was_here.tones.txt is kept, but was_here.input has gone")
  message(FATAL_ERROR "the check did not name the kept output whose input has gone:\n${out}")
endif()
if(out MATCHES "still_here:")
  message(FATAL_ERROR "the check reported the run that is still there:\n${out}")
endif()
