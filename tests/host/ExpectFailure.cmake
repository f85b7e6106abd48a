# Runs TOOL with ARGUMENTS ('|'-separated) and passes only when it exits with
# EXIT_CODE and says MESSAGE on stderr, leaving no file at OUTPUT.
string(REPLACE "|" ";" arguments "${ARGUMENTS}")
file(REMOVE "${OUTPUT}")
execute_process(COMMAND "${TOOL}" ${arguments}
                RESULT_VARIABLE result
                OUTPUT_VARIABLE output
                ERROR_VARIABLE error)

if(NOT result STREQUAL "${EXIT_CODE}")
    message(FATAL_ERROR "expected exit code ${EXIT_CODE}, got '${result}'\nstdout: ${output}\nstderr: ${error}")
endif()

string(FIND "${error}" "${MESSAGE}" found)

if(found EQUAL -1)
    message(FATAL_ERROR "stderr lacks '${MESSAGE}':\n${error}")
endif()

if(EXISTS "${OUTPUT}")
    message(FATAL_ERROR "a refused render left ${OUTPUT} behind")
endif()

message(STATUS "refused as expected: ${error}")
