# Writes the linker options of a program that loads the modules (CMakeLists.txt): each symbol of
# Koba's own code that a module uses is linked in (--undefined) and exported (--dynamic-list),
# and nothing else is, so that the program's symbol table stays as small as without modules.
# Usage: cmake -DNM=nm -DOUT=FILE -DMODULES="a.so;b.so" -P module_exports.cmake
cmake_minimum_required(VERSION 3.21)
execute_process(COMMAND ${NM} -D --undefined-only --format=just-symbols ${MODULES}
                OUTPUT_VARIABLE listed RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not read ${MODULES}")
endif()
string(REPLACE "\n" ";" symbols "${listed}")
# Koba's namespace only: the rest (the C and C++ runtimes, fmt) comes from shared libraries.
list(FILTER symbols INCLUDE REGEX "^_Z.*4koba")
list(REMOVE_DUPLICATES symbols)
list(SORT symbols)
set(dynamic "{\n")
set(options "")
foreach(s ${symbols})
  string(APPEND dynamic "  ${s};\n")
  string(APPEND options "--undefined=${s}\n")
endforeach()
string(APPEND dynamic "};\n")
string(APPEND options "--dynamic-list=${OUT}.dynamic\n")
# Written only when changed, so that the programs are linked again only then.
file(WRITE ${OUT}.dynamic.new "${dynamic}")
file(WRITE ${OUT}.new "${options}")
file(COPY_FILE ${OUT}.dynamic.new ${OUT}.dynamic ONLY_IF_DIFFERENT)
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.dynamic.new ${OUT}.new)
