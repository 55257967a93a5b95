# cmake -DIN=<image> -DOUT=<file.cpp> -P EmbedVersionImage.cmake
# Writes a source that hands the image to the host as the program's own version block.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" len)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT}.tmp "// Generated from ${IN}.\n#include \"host/sys/module.h\"\n\nnamespace {\nconst unsigned char kImage[] = {\n${bytes}\n};\nconst bool s_bSet = host::SetProgramVersionImage(kImage, sizeof(kImage));\n}\n")
file(RENAME ${OUT}.tmp ${OUT})
