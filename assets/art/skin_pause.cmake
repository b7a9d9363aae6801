# SKIN=N, STATE=up|down: the pause button in the skin's accent colours.
include("${CMAKE_CURRENT_LIST_DIR}/skins.cmake")
qt_use_skin()
include("${CMAKE_CURRENT_LIST_DIR}/button_state.cmake")
