// KARVELIN: sorts the paragraphs of a text file by a key of lines and columns.
#include "paragraph_program.h"

int main(int argc, char** argv) { return textlib::runProgram(karvelin::Program, argc, argv); }
