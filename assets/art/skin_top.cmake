# SKIN=N: the top bar in the skin's colours.
include("${CMAKE_CURRENT_LIST_DIR}/skins.cmake")
qt_use_skin()
