# Writes a C++ source file that holds the bytes of a text file as a zero-terminated array, so a
# program carries the text without reading it at run time. Usage:
#   cmake -DINPUT=file.txt -DOUTPUT=file.cpp -DSYMBOL=name -P embed-text.cmake
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
    "// Written by the build from ${INPUT}; edit that file instead.\n"
    "namespace duzozod\n{\n    extern const char ${SYMBOL}[];\n    const char ${SYMBOL}[] = { ${bytes} 0 };\n}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
