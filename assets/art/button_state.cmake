# STATE=up|down: how a button looks at rest and while pressed. Pressed, the face sinks onto its
# lip, darkens and casts a smaller shadow, so the two images differ at a glance.
if(STATE STREQUAL "up")
  set(PRESS_DY 0)
  set(SHADE 0)
  set(SHADOW_OPACITY 0.35)
elseif(STATE STREQUAL "down")
  set(PRESS_DY 5)
  set(SHADE 0.25)
  set(SHADOW_OPACITY 0.15)
else()
  message(FATAL_ERROR "unknown button STATE '${STATE}' (up or down)")
endif()
