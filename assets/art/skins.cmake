# The ten skins, by skin number: five light and five dark. PANEL is the board's background: every skin keeps it far from
# all twelve piece colours (mid-light and muted, or dark), so that each piece stands out; the
# rest of a skin's colours and its motif are free to give it its own look.
set(QT_SKIN_0 "NAME=sky;MOTIF=cloud;PANEL=#7b9bc1;SLOT=#6d8eb3;SKY_TOP=#c9e6ff;SKY_BOTTOM=#85c8fa;BAR_TOP=#1f9ad0;BAR_BOTTOM=#09658f;BAR_INSET=#043d59;ACCENT=#3da5ff;ACCENT_DARK=#016caf;FOOT_1=#5fb8e0;FOOT_2=#4079be;DECOR=#ffffff")
set(QT_SKIN_1 "NAME=sand;MOTIF=sun;PANEL=#b0916b;SLOT=#a2845f;SKY_TOP=#ffe9c5;SKY_BOTTOM=#f0c68a;BAR_TOP=#e8a83c;BAR_BOTTOM=#b07010;BAR_INSET=#4c3514;ACCENT=#f0b840;ACCENT_DARK=#8e6d14;FOOT_1=#d9a05b;FOOT_2=#8b7c31;DECOR=#fff4c0")
set(QT_SKIN_2 "NAME=night;MOTIF=star;PANEL=#2e3e59;SLOT=#3a4a65;SKY_TOP=#3e4e7e;SKY_BOTTOM=#1a2746;BAR_TOP=#5770b3;BAR_BOTTOM=#304a82;BAR_INSET=#171f35;ACCENT=#b99cf6;ACCENT_DARK=#7c65b0;FOOT_1=#22406a;FOOT_2=#3a2e57;DECOR=#ffe680")
set(QT_SKIN_3 "NAME=meadow;MOTIF=flower;PANEL=#9ba278;SLOT=#8d956c;SKY_TOP=#e4f2c8;SKY_BOTTOM=#b1c98f;BAR_TOP=#78a048;BAR_BOTTOM=#45681c;BAR_INSET=#2d3e19;ACCENT=#6cc068;ACCENT_DARK=#2d772f;FOOT_1=#8fb050;FOOT_2=#41854c;DECOR=#fff8d0")
set(QT_SKIN_4 "NAME=berry;MOTIF=bubble;PANEL=#633458;SLOT=#6f4064;SKY_TOP=#703f65;SKY_BOTTOM=#3d1c35;BAR_TOP=#7e2a7a;BAR_BOTTOM=#4a1248;BAR_INSET=#240a22;ACCENT=#ff7ab0;ACCENT_DARK=#b3507a;FOOT_1=#5c3a65;FOOT_2=#582239;DECOR=#fed2da")
set(QT_SKIN_5 "NAME=forest;MOTIF=leaf;PANEL=#143814;SLOT=#20431f;SKY_TOP=#2c6440;SKY_BOTTOM=#0b2e17;BAR_TOP=#3f8a57;BAR_BOTTOM=#13572e;BAR_INSET=#0d2414;ACCENT=#2ccca4;ACCENT_DARK=#008266;FOOT_1=#2e5a26;FOOT_2=#0b3f2f;DECOR=#b8f070")
set(QT_SKIN_6 "NAME=deep sea;MOTIF=wave;PANEL=#063f3c;SLOT=#134b48;SKY_TOP=#1f6a80;SKY_BOTTOM=#0a3040;BAR_TOP=#1a98b0;BAR_BOTTOM=#0a5a6e;BAR_INSET=#032a33;ACCENT=#2cc8e8;ACCENT_DARK=#08809a;FOOT_1=#0f5a6a;FOOT_2=#073f52;DECOR=#9ff0ff")
set(QT_SKIN_7 "NAME=orchid;MOTIF=sparkle;PANEL=#9784aa;SLOT=#8a779d;SKY_TOP=#f8e2fc;SKY_BOTTOM=#ddb3e7;BAR_TOP=#b67cc4;BAR_BOTTOM=#7e4a8e;BAR_INSET=#4a2f51;ACCENT=#e88bd2;ACCENT_DARK=#9f478c;FOOT_1=#a893d6;FOOT_2=#ac5c90;DECOR=#ffffff")
set(QT_SKIN_8 "NAME=cocoa;MOTIF=sprinkle;PANEL=#553414;SLOT=#623f1f;SKY_TOP=#7a4e2c;SKY_BOTTOM=#3d210b;BAR_TOP=#8a5230;BAR_BOTTOM=#552a10;BAR_INSET=#2f1b0a;ACCENT=#e0b05a;ACCENT_DARK=#916b23;FOOT_1=#7a4430;FOOT_2=#4e3610;DECOR=#ffd7f0")
set(QT_SKIN_9 "NAME=rose;MOTIF=heart;PANEL=#b78081;SLOT=#a97374;SKY_TOP=#ffe1e5;SKY_BOTTOM=#ffb2be;BAR_TOP=#db6f85;BAR_BOTTOM=#ac455d;BAR_INSET=#5c2933;ACCENT=#ff9196;ACCENT_DARK=#be4c58;FOOT_1=#ea7fa2;FOOT_2=#bd615a;DECOR=#ffffff")

# Sets the colours and the motif of skin ${SKIN} as variables of the caller.
macro(qt_use_skin)
  if(NOT DEFINED QT_SKIN_${SKIN})
    message(FATAL_ERROR "no skin number '${SKIN}' in skins.cmake")
  endif()
  foreach(skin_pair IN LISTS QT_SKIN_${SKIN})
    string(REGEX MATCH "^([A-Z_0-9]+)=(.*)$" skin_matched "${skin_pair}")
    set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endforeach()
  # Every template draws its motif from the same symbols.
  file(READ "${CMAKE_CURRENT_LIST_DIR}/motifs.svgfrag" MOTIF_SYMBOLS)
endmacro()
