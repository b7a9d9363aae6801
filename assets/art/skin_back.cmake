# SKIN=N: the skin's palette, and the board's cell slots from its geometry (cell centres at
# x = 53 + 107 column, y = 891 - 107 row from the top of the backdrop).
include("${CMAKE_CURRENT_LIST_DIR}/skins.cmake")
qt_use_skin()
set(SLOTS "")
foreach(row RANGE 0 7)
  foreach(column RANGE 0 5)
    math(EXPR x "53 + 107 * ${column} - 49")
    math(EXPR y "891 - 107 * ${row} - 49")
    string(APPEND SLOTS "    <use href=\"#slot\" x=\"${x}\" y=\"${y}\"/>\n")
  endforeach()
endforeach()
