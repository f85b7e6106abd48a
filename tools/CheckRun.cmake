# Runs TOOL with ARGUMENTS ('|'-separated) in an empty folder WORK and passes
# only when it exits with EXIT_CODE, leaves WORK empty, and each stream says
# what it should: STDOUT and STDERR are texts the stream must contain, or
# empty for a stream that must say nothing.
string(REPLACE "|" ";" arguments "${ARGUMENTS}")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

execute_process(COMMAND "${TOOL}" ${arguments}
                WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE result
                OUTPUT_VARIABLE stdout
                ERROR_VARIABLE stderr)

set(report "exit ${result}\nstdout: ${stdout}\nstderr: ${stderr}")

if(NOT result STREQUAL "${EXIT_CODE}")
    message(FATAL_ERROR "expected exit code ${EXIT_CODE}\n${report}")
endif()

foreach(stream IN ITEMS stdout stderr)
    string(TOUPPER "${stream}" expected)

    if("${${expected}}" STREQUAL "")
        if(NOT "${${stream}}" STREQUAL "")
            message(FATAL_ERROR "${stream} should be empty\n${report}")
        endif()
    else()
        string(FIND "${${stream}}" "${${expected}}" found)

        if(found EQUAL -1)
            message(FATAL_ERROR "${stream} lacks '${${expected}}'\n${report}")
        endif()
    endif()
endforeach()

file(GLOB left "${WORK}/*" "${WORK}/.*")

if(left)
    message(FATAL_ERROR "left behind: ${left}\n${report}")
endif()
