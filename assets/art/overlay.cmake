# FRAME=1..4. Frame 1 is the glow ring of a blinking group (drawn at 0.12 to 0.18 of the width
# scale, so a cell wide); frames 4, 2, 3 are the burst of a vanishing piece (0.19 growing to 1).
# Broad soft shapes only: they are drawn several times smaller than their pixels.
set(SHOW_RING none)
set(SHOW_BURST none)
if(FRAME STREQUAL "1")
  set(SHOW_RING inline)
elseif(FRAME MATCHES "^[234]$")
  set(SHOW_BURST inline)
  # Each burst frame turns the sparkles a little and changes their size, so the frames twinkle.
  if(FRAME STREQUAL "2")
    set(TURN 15)
    set(SPARK 0.8)
  elseif(FRAME STREQUAL "3")
    set(TURN 30)
    set(SPARK 1.1)
  else()
    set(TURN 0)
    set(SPARK 1.0)
  endif()
else()
  message(FATAL_ERROR "overlay.svg.in: unknown FRAME '${FRAME}'")
endif()
