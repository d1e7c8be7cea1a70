# Turns the page's files into one C++ source, so that cutplan serve needs nothing beside it:
#   cmake -DOUTPUT=page_files.cpp -DINPUTS="a/index.html;a/page.js" -P embed.cmake
# Each file becomes a byte array (with a 0 after it, so that no array is empty) and an entry of
# page_files(): its name, without the folder, and its bytes.
# CMake's expressions have no counted repetition: a line of 16 bytes is spelled out.
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line_of_bytes)
set(arrays "")
set(entries "")
set(n 0)
foreach(path IN LISTS INPUTS)
  get_filename_component(name "${path}" NAME)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(${line_of_bytes})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "const unsigned char file${n}[] = {\n    ${bytes}0x00};\n")
  string(APPEND entries "        {\"${name}\", file${n}, ${size}},\n")
  math(EXPR n "${n} + 1")
endforeach()
file(WRITE "${OUTPUT}.new"
  "// Made by cmake/embed.cmake from the page's files; edit those, not this.\n"
  "#include \"cutplan/serve/serve.h\"\n\nnamespace {\n${arrays}}  // namespace\n\n"
  "const std::vector<page_file>& page_files() {\n"
  "    static const std::vector<page_file> files{\n${entries}    };\n"
  "    return files;\n}\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
