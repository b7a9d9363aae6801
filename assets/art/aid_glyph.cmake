# GLYPH=name: the shape in glyphs/NAME.svgfrag (plain shapes; the template fills and rims them).
set(glyph_file "${CMAKE_CURRENT_LIST_DIR}/glyphs/${GLYPH}.svgfrag")
if(NOT EXISTS "${glyph_file}")
  message(FATAL_ERROR "aid_glyph.svg.in: unknown GLYPH '${GLYPH}'")
endif()
file(READ "${glyph_file}" GLYPH_ART)
