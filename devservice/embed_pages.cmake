# Writes OUT, a C++ source holding the files in PAGES (the dev service's pages,
# styles and scripts) as byte arrays, looked up by file name.
set(body "// Generated from devservice/pages. Do not edit.\n#include \"pages.hpp\"\n\n#include <array>\n\nnamespace kestrune::devservice {\nnamespace {\n")
set(table "")
set(index 0)
foreach(page IN LISTS PAGES)
  get_filename_component(name ${page} NAME)
  file(READ ${page} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "constexpr unsigned char page${index}[] = {${bytes}0x00};\n")
  string(APPEND table "    EmbeddedPage{\"${name}\", std::string_view(reinterpret_cast<const char*>(page${index}), ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "const std::array<EmbeddedPage, ${index}> pages = {{\n${table}}};\n}  // namespace\n\n"
  "std::optional<std::string_view> embedded_page(std::string_view name) {\n"
  "    for (const auto& page : pages) {\n"
  "        if (page.name == name) return page.content;\n"
  "    }\n"
  "    return std::nullopt;\n}\n\n}  // namespace kestrune::devservice\n")
file(WRITE ${OUT} "${body}")
