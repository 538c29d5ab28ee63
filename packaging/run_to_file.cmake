# Runs PROGRAM with the arguments ARGS (a list) and writes its standard output
# to OUT, failing the build when the program fails:
#   cmake -DPROGRAM=path -DARGS=--bash-completion -DOUT=file -P run_to_file.cmake
execute_process(COMMAND "${PROGRAM}" ${ARGS} OUTPUT_FILE "${OUT}.part" RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  file(REMOVE "${OUT}.part")
  message(FATAL_ERROR "${PROGRAM} ${ARGS} failed (${status}): ${error}")
endif()
file(RENAME "${OUT}.part" "${OUT}")
