# Writes, for every sprite of the manifest, the mean opacity of each of its
# frames (0 = fully transparent, 1 = fully opaque):  NAME MEAN0 MEAN1 ...
# cmake -DMANIFEST=... -DSPRITE_DIR=... -DCONVERT=... -DOUT=... -P sprite_stats.cmake
file(STRINGS "${MANIFEST}" lines)
set(result "# sprite frame opacity (mean alpha per frame)\n")
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]+" ";" f "${line}")
  list(GET f 0 name)
  list(GET f 2 w)
  list(GET f 3 h)
  execute_process(
    COMMAND "${CONVERT}" "${SPRITE_DIR}/${name}.png" -alpha extract -crop "${w}x${h}" +repage
            -format "%[fx:mean] " info:
    OUTPUT_VARIABLE means RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot measure ${name}.png: ${err}")
  endif()
  string(STRIP "${means}" means)
  string(APPEND result "${name} ${means}\n")
endforeach()
file(WRITE "${OUT}" "${result}")
