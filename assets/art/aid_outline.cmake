# KIND=normal|long|bomb: the outline of that piece image, on a canvas of the same size, so that it
# lies on the piece exactly; the piece's own parameters, so the two cannot drift apart.
include("${CMAKE_CURRENT_LIST_DIR}/piece.cmake")
