# Runs the skin painter into a scratch folder and compares every picture with
# the committed one, byte for byte.
file(REMOVE_RECURSE "${OUTPUT_DIR}")

execute_process(COMMAND "${PAINTER}" "${OUTPUT_DIR}" RESULT_VARIABLE painter_result)

if(NOT painter_result EQUAL 0)
    message(FATAL_ERROR "morvane_skin_painter failed: ${painter_result}")
endif()

foreach(name IN ITEMS "Morvane Skin On.png" "Morvane Skin Off.png" "Morvane Mockup.png")
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUTPUT_DIR}/${name}" "${COMMITTED_DIR}/${name}"
                    RESULT_VARIABLE differs)

    if(NOT differs EQUAL 0)
        message(FATAL_ERROR "${name} differs from the redrawn picture in ${OUTPUT_DIR}; "
                            "redraw with the morvane_paint_skins target and commit it")
    endif()
endforeach()
