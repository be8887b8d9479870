# A real dialogue with a full search under valgrind: no memory error, no
# leak, and the same replies as the engine gives when run directly.
# cmake -DVALGRIND=path -DZELK=path -DWORK=folder -P valgrind_dialogue.cmake
file(MAKE_DIRECTORY ${WORK})
set(input ${WORK}/dialogue.txt)
file(WRITE ${input} "isready\nposition startpos moves e2e4\ngo wtime 1000 btime 1000\nquit\n")

execute_process(COMMAND ${ZELK} INPUT_FILE ${input}
                OUTPUT_VARIABLE direct RESULT_VARIABLE direct_status)
if(NOT direct_status EQUAL 0)
  message(FATAL_ERROR "the engine run directly ended with ${direct_status}")
endif()
if(NOT direct MATCHES "^readyok\ninfo depth 7 score cp -?[0-9]+ pv ([a-h][1-8][a-h][1-8])\nbestmove ([a-h][1-8][a-h][1-8])\n$"
   OR NOT CMAKE_MATCH_1 STREQUAL CMAKE_MATCH_2)
  message(FATAL_ERROR "unexpected replies:\n${direct}")
endif()

# Every table is allocated once and kept to the end, so "still reachable"
# blocks are expected; a lost block is an error.
execute_process(COMMAND ${VALGRIND} --quiet --error-exitcode=1 --leak-check=full
                        --errors-for-leak-kinds=definite,indirect --log-file=${WORK}/valgrind.log ${ZELK}
                INPUT_FILE ${input} OUTPUT_VARIABLE replies ERROR_VARIABLE errors RESULT_VARIABLE status)
file(READ ${WORK}/valgrind.log report)
if(NOT status EQUAL 0 OR NOT report STREQUAL "")
  message(FATAL_ERROR "valgrind reported errors (status ${status}):\n${report}")
endif()
if(NOT replies STREQUAL direct OR NOT errors STREQUAL "")
  message(FATAL_ERROR "replies under valgrind:\n${replies}\nstderr:\n${errors}\nexpected:\n${direct}")
endif()
message(STATUS "valgrind: no errors, no leaks; replies: ${replies}")
