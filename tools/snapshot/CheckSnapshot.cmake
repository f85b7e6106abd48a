# The snapshot tool as a person runs it, in a fresh folder WORK:
#   CASE=pictures  writes two 800 x 500 PNG files into a new folder
#   CASE=help      --help and -h print the usage and create nothing
#   CASE=file      a file in the way is refused, naming the tool and the reason
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run)
    execute_process(COMMAND "${TOOL}" ${ARGN} WORKING_DIRECTORY "${WORK}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error)
    set(result "${result}" PARENT_SCOPE)
    set(output "${output}" PARENT_SCOPE)
    set(error "${error}" PARENT_SCOPE)
endfunction()

# expect(<what went wrong> <condition>...)
function(expect complaint)
    if(NOT (${ARGN}))
        message(FATAL_ERROR "${CASE}: ${complaint}\nexit: ${result}\nstdout: ${output}\nstderr: ${error}")
    endif()
endfunction()

if(CASE STREQUAL "pictures")
    run(pictures/new)
    expect("the tool failed" result EQUAL 0)

    foreach(name IN ITEMS editor-default editor-off)
        set(png "${WORK}/pictures/new/${name}.png")
        expect("${name}.png is missing" EXISTS "${png}")
        # Signature, IHDR, then width and height as 32-bit big-endian numbers.
        file(READ "${png}" header LIMIT 24 HEX)
        string(SUBSTRING "${header}" 32 16 size)
        expect("${name}.png is not 800 x 500: ${header}" size STREQUAL "00000320000001f4")
    endforeach()
elseif(CASE STREQUAL "help")
    foreach(option IN ITEMS --help -h)
        run(${option})
        expect("${option} failed" result EQUAL 0)
        string(FIND "${output}" "usage: morvane_snapshot" found)
        expect("${option} printed no usage" NOT found EQUAL -1)
        file(GLOB made "${WORK}/*")
        expect("${option} created ${made}" NOT made)
    endforeach()
elseif(CASE STREQUAL "file")
    file(WRITE "${WORK}/taken" "not a folder")
    run(taken)
    expect("expected exit code 1" result EQUAL 1)
    string(FIND "${error}" "morvane_snapshot: cannot create the folder taken: a file of that name exists" found)
    expect("the message lacks the tool, the folder or the reason" NOT found EQUAL -1)
    file(READ "${WORK}/taken" kept)
    expect("the file was changed" kept STREQUAL "not a folder")
else()
    message(FATAL_ERROR "unknown CASE ${CASE}")
endif()
