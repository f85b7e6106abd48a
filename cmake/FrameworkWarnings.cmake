# JUCE 7.0.5's own code trips two of GCC 12's warnings: -Wdangling-pointer in
# juce_ListenerList.h (its iterators link themselves into the list for the
# length of a call) and -Wstringop-overflow in the VST3 SDK's fstring.cpp (a
# length of -1 on a path that never runs). They say nothing about this
# project and would hide a warning that does. Only these two are silenced,
# only in the framework's translation units and where link-time optimisation
# compiles them again; our own sources keep the full warning set.
if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12))
    return()
endif()

set(MORVANE_FRAMEWORK_WARNING_OPTIONS -Wno-dangling-pointer -Wno-stringop-overflow)

# The module sources reach each target through the module libraries, and a
# source property holds only in the folder that sets it: set it in every
# folder, once all of them are known.
function(morvane_quiet_framework_sources)
    file(GLOB module_sources "${JUCE_MODULES_DIR}/*/*.cpp")
    set(folders "${PROJECT_SOURCE_DIR}")
    set(pending "${PROJECT_SOURCE_DIR}")

    while(pending)
        list(POP_FRONT pending folder)
        get_property(children DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${children})
        list(APPEND pending ${children})
    endwhile()

    set_property(SOURCE ${module_sources} DIRECTORY ${folders} APPEND PROPERTY COMPILE_OPTIONS ${ARGN})
endfunction()

# EVAL: the options are read now, in this folder, not when the call runs.
cmake_language(EVAL CODE "
    cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]]
                   CALL morvane_quiet_framework_sources ${MORVANE_FRAMEWORK_WARNING_OPTIONS})")
