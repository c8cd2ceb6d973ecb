// KARVELIN: sorts the paragraphs of a text file by a key of lines and columns.
#include "frame.h"
#include "paragraph_options.h"
#include "paragraph_order.h"
#include "paragraph_store.h"

int main(int argc, char** argv) {
    static const textlib::ProgramHooks hooks = {
        "KARVELIN: ",        "Too many paragraphs",     karvelin::setKeyDefaults,  karvelin::parseOptionGroup,
        karvelin::showHelp,  karvelin::readParagraphs,  karvelin::orderParagraphs, karvelin::writeParagraphs,
    };
    return textlib::runProgram(hooks, argc, argv);
}
