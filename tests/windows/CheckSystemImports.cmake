# Fails unless every DLL that the given Windows binaries import is one that Windows itself provides,
# so the plug-in can be dropped into a host's folder alone.
#
#   cmake -DOBJDUMP=<objdump> -DSYSTEM_DIR=<wine prefix>/drive_c/windows/system32 -DFILES=<a;b> -P CheckSystemImports.cmake
#
# Wine's system32 holds a stub for every DLL that Wine builds in, which is the set of system DLLs
# here. Wine also builds in the compiler runtimes of other toolchains, which a user would have to
# install, so those names are refused explicitly.

#
# With -DEXPORTS_FILE=<dll> -DEXPORTS=<a,b>, it also fails unless that DLL exports exactly those
# names: a VST3 module exports its three entry points and nothing of the libraries linked into it.

if(EXPORTS_FILE)
    execute_process(COMMAND "${OBJDUMP}" -p "${EXPORTS_FILE}" OUTPUT_VARIABLE dump RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${OBJDUMP} -p ${EXPORTS_FILE} failed")
    endif()
    string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[ 0-9]+\\] [^\n]+\n)*)" table "${dump}")
    # One name per line once the "[ index] " prefixes are gone (brackets would upset CMake lists).
    string(REGEX REPLACE "[ \t]*\\[[ 0-9]+\\] " "" exported "${CMAKE_MATCH_1}")
    string(STRIP "${exported}" exported)
    string(REPLACE "\n" ";" exported "${exported}")
    list(SORT exported)
    string(REPLACE "," ";" expected "${EXPORTS}")
    list(SORT expected)
    if(NOT exported STREQUAL expected)
        message(FATAL_ERROR "${EXPORTS_FILE} exports '${exported}', expected '${expected}'")
    endif()
    message(STATUS "${EXPORTS_FILE} exports: ${exported}")
endif()

if(NOT FILES)
    return()
endif()

if(NOT EXISTS "${SYSTEM_DIR}/kernel32.dll")
    message(FATAL_ERROR "No Wine system folder at ${SYSTEM_DIR}")
endif()

set(failed FALSE)
foreach(file IN LISTS FILES)
    execute_process(COMMAND "${OBJDUMP}" -p "${file}"
        OUTPUT_VARIABLE dump
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${OBJDUMP} -p ${file} failed")
    endif()

    string(REGEX MATCHALL "DLL Name: [^\r\n]+" entries "${dump}")
    if(NOT entries)
        message(SEND_ERROR "${file}: no imported DLLs found, so the check would prove nothing")
        set(failed TRUE)
    endif()

    set(names "")
    foreach(entry IN LISTS entries)
        string(REGEX REPLACE "^DLL Name: " "" name "${entry}")
        string(STRIP "${name}" name)
        string(TOLOWER "${name}" name)
        list(APPEND names "${name}")

        if(name MATCHES "^(lib.*|zlib.*|msvcp.*|vcruntime.*|.*png.*|.*jpeg.*)\\.dll$" OR NOT EXISTS "${SYSTEM_DIR}/${name}")
            message(SEND_ERROR "${file} imports ${name}, which is not a system DLL")
            set(failed TRUE)
        endif()
    endforeach()

    list(JOIN names ", " joined)
    message(STATUS "${file} imports: ${joined}")
endforeach()

if(failed)
    message(FATAL_ERROR "A Windows binary depends on DLLs that do not come with Windows")
endif()
