# Checks the plug-in DLL's image with objdump: winampDSPGetHeader2 is its only export, and
# it imports from Windows system DLLs only (the runtime is linked in statically).
# Usage: cmake -DOBJDUMP=... -DDLL=... -P CheckDllImage.cmake
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE image RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "objdump could not read ${DLL}")
endif()

string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)*" export_table "${image}")
string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [^\n]+" exports "${export_table}")
list(TRANSFORM exports REPLACE "\t\\[ *[0-9]+\\] " "")
if(NOT exports STREQUAL "winampDSPGetHeader2")
  message(FATAL_ERROR "exports are '${exports}', expected only winampDSPGetHeader2")
endif()

set(system_dlls kernel32.dll user32.dll msvcrt.dll gdi32.dll advapi32.dll)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${image}")
if(NOT imports)
  message(FATAL_ERROR "no imports found in ${DLL}")
endif()
foreach(line IN LISTS imports)
  string(REPLACE "DLL Name: " "" name "${line}")
  string(TOLOWER "${name}" name)
  if(NOT name IN_LIST system_dlls)
    message(FATAL_ERROR "${DLL} imports ${name}, which is not a Windows system DLL")
  endif()
endforeach()
message(STATUS "one export, winampDSPGetHeader2; imports: ${imports}")
