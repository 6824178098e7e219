# Marks every audio port of one input bus of the LV2 bundle as a sidechain.
#
#   cmake -DTTL=<bundle>/dsp.ttl -DBUS_NAME=Sidechain -P QuorvaneLv2SideChain.cmake
#
# JUCE's LV2 manifest helper gives every bus its own port group but never marks the sidechain's
# ports lv2:isSideChain, so hosts that look for the property (Ardour among them) take them for
# main inputs and leave them unconnected. The helper rewrites dsp.ttl whenever the plug-in links;
# this runs after it. Running it again leaves the file as it is.

if(NOT TTL OR NOT BUS_NAME)
    message(FATAL_ERROR "usage: cmake -DTTL=<dsp.ttl> -DBUS_NAME=<input bus name> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

if(NOT EXISTS "${TTL}")
    message(FATAL_ERROR "${TTL} does not exist: the LV2 manifest helper did not write it")
endif()

file(READ "${TTL}" original)

# plug:input_group_N
#     a pg:InputGroup ;
#     lv2:name "<bus name>" ;
set(space "[ \t\r\n]+")
string(REGEX MATCH "plug:(input_group_[0-9]+)${space}a${space}pg:InputGroup${space};${space}lv2:name${space}\"${BUS_NAME}\""
    group_match "${original}")

if(NOT group_match)
    message(FATAL_ERROR "${TTL}: no input port group named \"${BUS_NAME}\"")
endif()

set(group "${CMAKE_MATCH_1}")

# Each audio port of the bus carries one "pg:group plug:input_group_N ;" line; the property goes
# on the line after it. Taking out earlier marks first makes the step idempotent.
set(anchor "\t\tpg:group plug:${group} ;\n")
set(mark "\t\tlv2:portProperty lv2:isSideChain ;\n")

string(REPLACE "${anchor}${mark}" "${anchor}" unmarked "${original}")
string(REPLACE "${anchor}" "${anchor}${mark}" marked "${unmarked}")

if(marked STREQUAL unmarked)
    message(FATAL_ERROR "${TTL}: the port group ${group} (\"${BUS_NAME}\") has no ports")
endif()

if(NOT marked STREQUAL original)
    file(WRITE "${TTL}" "${marked}")
endif()
