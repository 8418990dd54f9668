# Writes OUT, a C++ source with the PNG files in ICONS as byte vectors:
# the first is the idle image, the next four the animation frames.
set(body "// Generated from packaging/icons/tray. Do not edit.\n#include \"tray/icons.hpp\"\n\nnamespace kestrune::tray {\nnamespace {\n")
set(index 0)
foreach(icon IN LISTS ICONS)
  file(READ ${icon} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "const std::vector<std::uint8_t> icon${index} = {${bytes}};\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "}  // namespace\n\n"
  "const std::vector<std::uint8_t>& idle_icon_png() { return icon0; }\n\n"
  "const std::array<std::vector<std::uint8_t>, 4>& animation_frame_pngs() {\n"
  "    static const std::array<std::vector<std::uint8_t>, 4> frames = {icon1, icon2, icon3, icon4};\n"
  "    return frames;\n}\n\n}  // namespace kestrune::tray\n")
file(WRITE ${OUT} "${body}")
