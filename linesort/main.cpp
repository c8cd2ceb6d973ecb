// MIRODANE: sorts the lines of a text file by a key of columns.
#include "line_program.h"

int main(int argc, char** argv) { return textlib::runProgram(mirodane::Program, argc, argv); }
