# Runs one libFuzzer target for a bounded time over a copy of its seeds.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(dir ${SEEDS})
  file(GLOB _f LIST_DIRECTORIES false ${dir}/*)
  list(FILTER _f EXCLUDE REGEX "CMakeLists.txt$")
  if(_f)
    file(COPY ${_f} DESTINATION ${WORK})
  endif()
endforeach()
execute_process(
  COMMAND ${EXE} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=4096 -max_len=4096
          -print_final_stats=1 ${WORK}
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fuzzer failed (exit ${rc}); the crashing input is in ${WORK}")
endif()
